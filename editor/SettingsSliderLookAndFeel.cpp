/*
 * Draws the horizontal settings sliders in one of two styles, chosen by whether the range goes
 * below zero. getSliderLayout() sets the bounds in which the framework maps values to pixels, and
 * drawLinearSlider() uses that mapping for the ticks and the bar's zero point, so they line up
 * with the thumb. It paints from back to front: track, ticks, bar, thumb, dot, then the scale
 * labels. No state is kept between calls; all of it is read from the slider.
 */
#include "SettingsSliderLookAndFeel.h"

#include "Fonts.h"
#include "ValueText.h"
#include "WindowPalette.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float trackOffset = 9.0f;       // the track's centre line below the slider's top
constexpr float labelOffset = 21.0f;      // the scale labels' top below the slider's top
constexpr double tickStep = 50.0;
constexpr double tolerance = 0.001;
constexpr double barThreshold = 0.0001;
constexpr double labelLitThreshold = 0.05;
constexpr float arrowWidth = 5.0f;
constexpr float arrowHeight = 7.0f;
constexpr float arrowToText = 4.0f;

bool isBipolar (const juce::Slider& slider)   { return slider.getMinimum() < 0.0; }

juce::Font scaleFont()
{
    return makeArialFont (9.5f, juce::Font::bold).withExtraKerningFactor (0.08f);
}

// Gives x in the slider's own coordinates, or 0 for a slider that is not horizontal.
float positionOf (juce::Slider& slider, double value)
{
    return slider.isHorizontal() ? (float) slider.getPositionOfValue (value) : 0.0f;
}

/** "EARLIER" at the left end or "LATER" at the right end of the area, with an arrow pointing out. */
void drawArrowLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, bool leftEnd)
{
    const auto font = scaleFont();
    const auto textWidth = std::ceil (font.getStringWidthFloat (text));
    const auto centre = area.getCentreY();
    const auto tipX = leftEnd ? area.getX() : area.getRight();
    const auto baseX = leftEnd ? tipX + arrowWidth : tipX - arrowWidth;

    juce::Path arrow;
    arrow.addTriangle (tipX, centre, baseX, centre - arrowHeight * 0.5f, baseX, centre + arrowHeight * 0.5f);
    g.fillPath (arrow);

    // At the right end the text is placed backwards from the arrow. With the area ending at 300,
    // the arrow's base is at 295 and a text 30 wide runs from 261 to 291.
    const auto textX = leftEnd ? baseX + arrowToText : baseX - arrowToText - textWidth;
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (textX, area.getY(), textWidth, area.getHeight()),
                leftEnd ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
}
} // namespace

juce::Colour SettingsSliderLookAndFeel::fillColour (const juce::Slider& slider)
{
    if (! isBipolar (slider))
        return WindowPalette::cream;
    // Zero falls on the orange side, but drawLinearSlider() draws neither bar nor dot for it.
    return slider.getValue() < 0.0 ? WindowPalette::earlierBlue : WindowPalette::laterOrange;
}

int SettingsSliderLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return thumbRadius;
}

juce::Slider::SliderLayout SettingsSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    // One thumb radius is kept free at each end, so the thumb's centre can reach the ends of the
    // range without the radius passing the component's edge.
    layout.sliderBounds = { thumbRadius, 0, std::max (0, slider.getWidth() - 2 * thumbRadius), std::max (0, slider.getHeight()) };
    return layout;
}

void SettingsSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                  float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto ty = (float) y + trackOffset;
    const auto bipolar = isBipolar (slider);
    const auto value = slider.getValue();

    g.setColour (WindowPalette::sliderTrack);
    g.fillRect (juce::Rectangle<float> ((float) x, ty - 1.0f, (float) width, 2.0f));

    // The tolerance keeps the last tick if the sum drifts slightly past the maximum. A range of
    // -100 to 100 gets five ticks, 0 to 250 gets six.
    for (auto v = slider.getMinimum(); v <= slider.getMaximum() + tolerance; v += tickStep)
    {
        const auto zeroTick = bipolar && std::abs (v) < tolerance;
        const auto tickHeight = zeroTick ? 13.0f : 7.0f;
        g.setColour (zeroTick ? WindowPalette::titleGrey : WindowPalette::sliderTrack);
        g.fillRect (juce::Rectangle<float> (positionOf (slider, v) - 0.5f, ty - tickHeight * 0.5f, 1.0f, tickHeight));
    }

    const auto fill = fillColour (slider);
    const auto hasValue = std::abs (value) > barThreshold;

    if (hasValue)
    {
        // A bipolar bar grows from zero to either side, a unipolar one from the left end. With
        // zero at 200 and the thumb at 150, the bar starts at 150 and is 50 wide.
        const auto start = bipolar ? positionOf (slider, 0.0) : (float) x;
        g.setColour (fill);
        g.fillRect (juce::Rectangle<float> (std::min (sliderPos, start), ty - 1.5f, std::abs (sliderPos - start), 3.0f));
    }

    const juce::Rectangle<float> thumb (sliderPos - 7.5f, ty - 7.5f, 15.0f, 15.0f);
    g.setColour (juce::Colours::black);
    // The black fill hides the track, tick and bar under the thumb, so it has to come after them.
    g.fillRect (thumb);
    g.setColour (slider.isMouseOverOrDragging() ? juce::Colours::white : WindowPalette::cream);
    g.drawRect (thumb, 1.6f);

    if (bipolar && hasValue)
    {
        g.setColour (fill);
        g.fillRect (juce::Rectangle<float> (sliderPos - 2.5f, ty - 2.5f, 5.0f, 5.0f));
    }

    // The labels reach 8 px beyond the track on both sides. A slider 34 high leaves them 13 px;
    // one lower than 21 leaves none.
    const juce::Rectangle<float> labelArea ((float) x - 8.0f, (float) y + labelOffset, (float) width + 16.0f,
                                            std::max (0.0f, (float) height - labelOffset));
    if (bipolar)
        drawBipolarLabels (g, slider, labelArea);
    else
        drawUnipolarLabels (g, slider, labelArea);
}

void SettingsSliderLookAndFeel::drawBipolarLabels (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> area)
{
    const auto value = slider.getValue();

    // At most one end is lit. With 0.1 ms steps, -0.1 lights EARLIER, 0.1 lights LATER, and 0
    // leaves both at rest.
    g.setColour (value < -labelLitThreshold ? WindowPalette::earlierBlue : WindowPalette::sliderRestingLabel);
    drawArrowLabel (g, "EARLIER", area, true);

    g.setColour (value > labelLitThreshold ? WindowPalette::laterOrange : WindowPalette::sliderRestingLabel);
    drawArrowLabel (g, "LATER", area, false);

    g.setColour (WindowPalette::sliderRestingLabel);
    g.setFont (scaleFont());
    // The box is 20 px wide and centred on zero's own position, so the digit stays under the zero
    // tick even if the range is not symmetrical.
    g.drawText ("0", juce::Rectangle<float> (positionOf (slider, 0.0) - 10.0f, area.getY(), 20.0f, area.getHeight()),
                juce::Justification::centred, false);
}

void SettingsSliderLookAndFeel::drawUnipolarLabels (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> area)
{
    g.setColour (WindowPalette::sliderRestingLabel);
    g.setFont (scaleFont());
    g.drawText ("0 ms", area, juce::Justification::centredLeft, false);
    // The right label is read from the slider's maximum, so it follows a change of range.
    g.drawText (formatMs (slider.getMaximum()), area, juce::Justification::centredRight, false);
}
