/*
 * Paints a black cover with a title and one hint that depends on the host. show() stores the hint
 * and the face, then makes the cover visible and raises it. paint() works from those two fields
 * and the current size, so a resize needs no new call.
 */
#include "ProcessingPausedOverlay.h"

#include "Fonts.h"
#include "WindowPalette.h"

#include <algorithm>

namespace
{
constexpr int top = 22;
constexpr int maxTitleHeight = 38;
constexpr int maxMessageLines = 5;
}

ProcessingPausedOverlay::ProcessingPausedOverlay()
{
    setVisible (false);
    setInterceptsMouseClicks (true, true);
}

void ProcessingPausedOverlay::show (HostType hostType, bool showLarge)
{
    large = showLarge;
    message = hostType == HostType::AvidProTools
                  ? "Please do not record-enable or monitor any audio track sent to the key input of the Q-TAVO track."
                  : "Please do not record-enable the Q-TAVO track.";
    setVisible (true);
    // False raises the cover without taking the keyboard focus.
    toFront (false);
    repaint();
}

void ProcessingPausedOverlay::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (juce::Colours::black);

    // The 22 px top margin counted twice. A height of 315 leaves 271: 38 for the title and 233 for
    // the hint. Below 44 both heights are zero.
    const auto available = std::max (0, getHeight() - 44);
    const auto titleHeight = std::min (available, maxTitleHeight);

    g.setColour (WindowPalette::valueText);
    g.setFont (makeArialFont (19.0f, juce::Font::bold));
    g.drawFittedText ("Q-TAVO paused", { 30, top, std::max (0, w - 60), titleHeight }, juce::Justification::centred, 1);

    // The large face, shown over the wide wizard, has room enough never to be squeezed.
    const auto inset = large ? 54 : 30;
    const auto minimumHorizontalScale = large ? 1.0f : 0.0f;   // 0: the framework's default
    g.setColour (WindowPalette::titleGrey);
    g.setFont (makeArialFont (large ? 18.0f : 14.0f));
    g.drawFittedText (message, { inset, top + titleHeight, std::max (0, w - 2 * inset), available - titleHeight },
                      juce::Justification::centred, maxMessageLines, minimumHorizontalScale);
}
