#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PluginArtwork
{
/** An image button whose picture is drawn through its pre-rendered copies. Images, opacities and
    overlay colours are set with the framework's setImages. */
class ImageButton : public juce::ImageButton
{
public:
    ImageButton();
    ~ImageButton() override;

    /** Draws the button's picture with drawArtwork; an overlay colour falls back to the
        framework's own drawing, which tints the image. */
    class ArtworkLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                              const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button) override;
    };

private:
    ArtworkLookAndFeel artworkLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};
} // namespace PluginArtwork
