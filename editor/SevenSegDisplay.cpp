/*
 * Draws a tempo value either as seven-segment digits on a filled rounded panel or as plain text
 * with a unit. The stored style decides the font, colours, justification, look-and-feel and
 * suffix. setStyle and setValue each keep their half of the state, and setStyle ends by calling
 * setValue so that the text follows the new style. The panel itself is painted by the member
 * look-and-feel, which reads its colours and font back from the label.
 */
#include "SevenSegDisplay.h"

#include "Fonts.h"
#include "WindowPalette.h"

#include <algorithm>

namespace
{
constexpr float panelCornerRadius = 10.0f;
constexpr int textShiftRight = 6;   // the italic digits lean right; this keeps them off the panel's edge

juce::Font sevenSegmentFont()
{
    // Loaded at the first call and then shared by every display.
    static const juce::Typeface::Ptr typeface = createEmbeddedTypeface ("seven_seg_font_ttf");
    return juce::Font (typeface).withHeight (74.0f).withExtraKerningFactor (0.18f);
}
} // namespace

SevenSegDisplay::SevenSegDisplay (int initialValue)
{
    setBorderSize ({ 0, 0, 0, 0 });
    setJustificationType (juce::Justification::centredRight);
    setValue (initialValue);
    setStyle (ostroII);
}

SevenSegDisplay::~SevenSegDisplay()
{
    // The look-and-feel is a member, destroyed before the Label base, so the label must let go of
    // it first.
    setLookAndFeel (nullptr);
}

void SevenSegDisplay::setStyle (int newStyle)
{
    style = newStyle;
    juce::Font styleFont;

    // A negative style lands here too and gets the Ostro colours.
    if (style < kavel)
    {
        setLookAndFeel (&roundedLookAndFeel);
        setJustificationType (juce::Justification::centredRight);
        styleFont = sevenSegmentFont();
        setColour (textColourId, style == metraxa ? WindowPalette::metraxaDigits : WindowPalette::ostroDigits);
        setColour (backgroundColourId, style == metraxa ? WindowPalette::metraxaPanel : WindowPalette::ostroPanel);
    }
    else
    {
        setLookAndFeel (nullptr);
        setJustificationType (juce::Justification::centred);
        styleFont = makeSemiBoldFont (36.0f);
        setColour (textColourId, WindowPalette::cream);
        setColour (backgroundColourId, juce::Colours::transparentBlack);
    }

    if (styleFont != getFont())
        setFont (styleFont);

    // The suffix depends on the style, so the stored number is turned into text again.
    setValue (value);
}

void SevenSegDisplay::setValue (int newValue)
{
    value = newValue;
    setText (juce::String (value) + (style >= kavel ? " bpm" : ""), juce::dontSendNotification);
}

void SevenSegDisplay::RoundedCornerLabelLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), panelCornerRadius);

    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);

    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds()).translated (textShiftRight, 0);
    // At least one line, even in a label lower than the font: 60 / 74 gives 0, raised to 1, while
    // 160 / 74 gives 2.
    const auto lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));
    g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}
