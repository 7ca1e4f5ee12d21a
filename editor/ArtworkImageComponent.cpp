/*
 * Paints the component's image at full opacity across its local bounds through drawArtwork.
 */
#include "ArtworkImageComponent.h"

#include "Artwork.h"

namespace PluginArtwork
{
void ImageComponent::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    drawArtwork (g, getImage(), getLocalBounds().toFloat(), getImagePlacement());
}
} // namespace PluginArtwork
