/*
 * Picks one of four pictures from the button's state at each paint and stretches it over the whole
 * button. setImages() takes the pictures over and repaints.
 */
#include "GraphicStateButton.h"

#include "Artwork.h"

namespace
{
constexpr float disabledOpacity = 0.35f;
}

GraphicStateButton::GraphicStateButton (const juce::String& name)
    : juce::Button (name)
{
}

void GraphicStateButton::setImages (juce::Image off, juce::Image on, juce::Image over, juce::Image disabled)
{
    offImage = std::move (off);
    onImage = std::move (on);
    overImage = std::move (over);
    disabledImage = std::move (disabled);
    repaint();
}

const juce::Image& GraphicStateButton::chooseImage (bool active) const
{
    // The order decides: disabled wins over hover, and hover over the toggle state. Without its
    // own picture, a disabled button goes on to the later cases.
    if (! isEnabled() && disabledImage.isValid())
        return disabledImage;
    if (active && overImage.isValid())
        return overImage;
    if (active || getToggleState())
        return onImage;
    return offImage;
}

void GraphicStateButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& image = chooseImage (highlighted || down);
    // Fading stands in for a missing disabled picture, so one that exists is drawn at full
    // opacity.
    g.setOpacity (! isEnabled() && ! disabledImage.isValid() ? disabledOpacity : 1.0f);
    drawArtwork (g, image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
