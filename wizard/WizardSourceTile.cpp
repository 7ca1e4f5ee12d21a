/*
 * Paints a source tile: a rounded card with an icon, a title and an optional wrapped subtitle.
 * Everything is drawn in fixed design units that paintButton scales to the tile's real size, so
 * the icon helpers rely on its transform being set first.
 */
#include "WizardSourceTile.h"

#include <cmath>

#include "WizardColours.h"
#include "WizardParagraph.h"
#include "editor/Fonts.h"

namespace
{
constexpr float tileWidth = 196.0f;
constexpr float tileHeight = 150.0f;
constexpr float iconCentreY = 39.5f;

void paintMidiIcon (juce::Graphics& g)
{
    g.drawEllipse ({ 79.0f, 20.5f, 38.0f, 38.0f }, 1.6f);
    g.fillRoundedRectangle ({ 94.5f, 52.25f, 7.0f, 3.5f }, 1.0f);

    // With y pointing down, 180 to 360 degrees is the upper half of the ring, from left over the
    // top to right. Each dot is placed by its top left corner, so 96 puts the arc's middle at 98,
    // the ring's own centre.
    for (const auto degrees : { 180.0f, 225.0f, 270.0f, 315.0f, 360.0f })
    {
        const auto a = juce::degreesToRadians (degrees);
        g.fillEllipse (96.0f + 10.5f * std::cos (a), iconCentreY + 10.5f * std::sin (a), 4.0f, 4.0f);
    }
}

/** A decaying wave between two flat lines. */
void paintAudioIcon (juce::Graphics& g)
{
    juce::Path wave;
    wave.startNewSubPath (66.0f, iconCentreY);
    wave.lineTo (80.0f, iconCentreY);

    // Even points lie above the centre line and odd ones below. The swing falls from 17 units at
    // the first point to about 0.57 at the last, while x runs from 81 to 119.
    for (int i = 0; i <= 18; ++i)
    {
        const auto offset = 17.0f * std::exp (-3.4f * (float) i / 18.0f);
        wave.lineTo (81.0f + 38.0f * (float) i / 18.0f, iconCentreY + (i % 2 == 1 ? offset : -offset));
    }

    wave.lineTo (130.0f, iconCentreY);
    g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

AutoDetectWizard::SourceTile::SourceTile (const juce::String& name, int tileKind, const juce::String& tileTitle)
    : juce::Button (name), kind (tileKind), title (tileTitle)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoDetectWizard::SourceTile::setSubtitle (const juce::String& newSubtitle)
{
    // The wizard sets the subtitle with every new context, so an unchanged text costs no repaint.
    if (subtitle == newSubtitle)
        return;
    subtitle = newSubtitle;
    repaint();
}

void AutoDetectWizard::SourceTile::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Width and height scale separately, so rounding of the bounds to whole pixels still leaves
    // the tile filled exactly.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / tileWidth, (float) getHeight() / tileHeight));

    const juce::Rectangle<float> body { 0.5f, 0.5f, 195.0f, 149.0f };
    g.setColour (WizardColours::pointerShade (juce::Colour (0xff121212), 0.06f, 0.2f, highlighted, down));
    g.fillRoundedRectangle (body, 14.0f);
    g.setColour (highlighted ? WizardColours::cream.withAlpha ((juce::uint8) 0xbf) : juce::Colour (0xff262626));
    g.drawRoundedRectangle (body, 14.0f, 1.0f);

    g.setColour (WizardColours::cream.withAlpha (highlighted ? 1.0f : 0.85f));
    // A kind other than MIDI gets the audio wave.
    if (kind == AutoDetect::Source::midi)
        paintMidiIcon (g);
    else
        paintAudioIcon (g);

    g.setColour (WizardColours::cream);
    g.setFont (makeSemiBoldFont (15.0f));
    g.drawText (title, juce::Rectangle<float> (16.5f, 68.5f, 163.0f, 22.0f), juce::Justification::centred, false);

    // An empty subtitle leaves its space blank; the icon and title do not move.
    if (subtitle.isNotEmpty())
    {
        g.setColour (WizardColours::bodyGrey);
        WizardParagraph::draw (g, subtitle, makeRegularFont (11.0f), 16.5f, 92.5f, 163.0f);
    }
}
