/*
 * Draws pictures from the resource set so that they stay sharp at the display's scale. loadArtwork
 * tags a decoded picture with its name, and findArtworkCopy joins that name with the physical size
 * the picture will take to look up a copy rendered for it. drawArtwork uses the copy if there is
 * one and otherwise resamples the original. The tag links the steps: an image obtained elsewhere
 * has no name to search by.
 */
#include "Artwork.h"

#include "ResourceLookup.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier artworkNameProperty { "qtavoArtwork" };

juce::Image imageFromResource (const char* resourceName)
{
    int size = 0;
    const auto* data = getNamedResource (resourceName, size);
    if (data == nullptr || size <= 4)
        return {};

    // Keyed by the data's address: every handle to one picture shares one decoded pixel block.
    return juce::ImageCache::getFromMemory (data, size);
}

juce::String artworkName (const juce::Image& image)
{
    const auto* properties = image.getProperties();
    return properties != nullptr ? properties->getWithDefault (artworkNameProperty, {}).toString() : juce::String();
}

// Rounds to the nearest pixel, halves up, and gives at least 1: 33 logical units at scale 1.5 are
// 49.5, so 50. The result becomes part of a resource name, so other rounding would miss existing
// copies.
int physicalPixels (double logical, float scale)
{
    return std::max (1, (int) std::floor ((float) logical * scale + 0.5f));
}
} // namespace

juce::Image loadArtwork (const char* resourceName)
{
    auto image = imageFromResource (resourceName);
    if (image.isValid())
    {
        const juce::String name (resourceName);
        const auto end = name.lastIndexOf ("_png");
        // The properties belong to the shared pixel data, so the tag shows on every handle to this
        // picture. A name without "_png" is kept whole.
        image.getProperties()->set (artworkNameProperty, end >= 0 ? name.substring (0, end) : name);
    }
    return image;
}

ArtworkCopy findArtworkCopy (const juce::Image& image, juce::Rectangle<float> area,
                             juce::RectanglePlacement placement, float physicalScale)
{
    ArtworkCopy copy;
    copy.placed = placement.appliedTo (image.getBounds().toDouble(), area.toDouble());
    copy.pixelWidth = physicalPixels (copy.placed.getWidth(), physicalScale);
    copy.pixelHeight = physicalPixels (copy.placed.getHeight(), physicalScale);
    // For example, "help" at 50 by 40 physical pixels gives "art_help_50x40_png".
    copy.resourceName = "art_" + artworkName (image) + "_" + juce::String (copy.pixelWidth) + "x"
                        + juce::String (copy.pixelHeight) + "_png";
    copy.image = imageFromResource (copy.resourceName.toRawUTF8());
    return copy;
}

void drawArtwork (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                  juce::RectanglePlacement placement)
{
    if (! image.isValid() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto copy = findArtworkCopy (image, area, placement, scale);

    // Undoes the transform and the resampling quality set below, on either branch.
    const juce::Graphics::ScopedSaveState savedState (g);

    if (copy.image.isValid())
    {
        // One unit becomes one device pixel, so the copy lands on whole pixels unscaled.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        // With pixels landing one to one there is nothing to interpolate.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // The position is scaled by hand because the transform has cancelled the scale: x 10.3 at
        // scale 1.5 is 15.45, drawn at 15.
        if (! g.isClipEmpty())
            g.drawImageAt (copy.image, (int) std::floor (copy.placed.getX() * scale + 0.5),
                           (int) std::floor (copy.placed.getY() * scale + 0.5));
    }
    else
    {
        // drawImage applies the placement itself, so it gets the original area and not
        // copy.placed.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area, placement);
    }
}
