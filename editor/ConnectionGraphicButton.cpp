#include "ConnectionGraphicButton.h"

#include "Artwork.h"

ConnectionGraphicButton::ConnectionGraphicButton()
    : juce::Button ("Connected device")
{
}

void ConnectionGraphicButton::setImages (juce::Image normal, juce::Image hover)
{
    normalImage = std::move (normal);
    hoverImage = std::move (hover);
    repaint();
}

void ConnectionGraphicButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A missing hover picture draws nothing while hovered rather than falling back.
    const auto& image = (highlighted || down) ? hoverImage : normalImage;
    drawArtwork (g, image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}
