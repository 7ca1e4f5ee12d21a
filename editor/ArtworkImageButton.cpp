/*
 * Gives the framework's image button a look of its own that sends the picture to drawArtwork. The
 * button installs the look on construction and removes it on destruction; the framework then calls
 * drawImageButton with the image and rectangle it has chosen for the button's state.
 */
#include "ArtworkImageButton.h"

#include "Artwork.h"

namespace PluginArtwork
{
namespace
{
constexpr float disabledOpacityFactor = 0.3f;
}

ImageButton::ImageButton()
    : juce::ImageButton (juce::String())
{
    setLookAndFeel (&artworkLookAndFeel);
}

ImageButton::~ImageButton()
{
    // The look is a member: the button must let go of it before it is destroyed.
    setLookAndFeel (nullptr);
}

void ImageButton::ArtworkLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY,
                                                       int imageW, int imageH, const juce::Colour& overlayColour,
                                                       float imageOpacity, juce::ImageButton& button)
{
    if (image == nullptr)
        return;

    if (! overlayColour.isTransparent())
    {
        juce::LookAndFeel_V4::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, button);
        return;
    }

    // A disabled button keeps 0.3 of its opacity: 0.5 becomes 0.15. drawArtwork draws at the
    // opacity set here.
    g.setOpacity (button.isEnabled() ? imageOpacity : imageOpacity * disabledOpacityFactor);
    // The rectangle already has the picture's final place and size, so stretching to it adds no
    // second fit.
    drawArtwork (g, *image, juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat(),
                 juce::RectanglePlacement::stretchToFit);
}
} // namespace PluginArtwork
