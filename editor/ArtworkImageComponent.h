#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PluginArtwork
{
/** A picture drawn through its pre-rendered copies, so it stays crisp at every display scale.
    Image and placement are the framework's (setImage, setImagePlacement; centred by default). */
class ImageComponent : public juce::ImageComponent
{
public:
    ImageComponent() = default;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageComponent)
};
} // namespace PluginArtwork
