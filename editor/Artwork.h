#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture from the resource set, decoded once through the framework's image cache and tagged
    with its artwork name ("help" for "help_png"), which lets drawArtwork find its pre-rendered
    copies. A null image when the name is not in the set or its data is no picture. */
juce::Image loadArtwork (const char* resourceName);

/** Draws the image into the area with the placement, at the context's opacity and transform.
    Where the set holds a copy rendered at exactly the physical pixel size the picture takes, the
    copy's pixels land one to one on the device's; otherwise the image is resampled at high
    quality. Leaves the context's state as it found it. */
void drawArtwork (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                  juce::RectanglePlacement placement);

/** What drawArtwork chooses for the image in the area at a physical pixel scale: where the picture
    lands in logical pixels, its size in physical pixels, the resource name of the copy of that
    size, and the copy itself (null when the set has none). */
struct ArtworkCopy
{
    juce::Rectangle<double> placed;
    int pixelWidth = 0;
    int pixelHeight = 0;
    juce::String resourceName;
    juce::Image image;
};

ArtworkCopy findArtworkCopy (const juce::Image& image, juce::Rectangle<float> area,
                             juce::RectanglePlacement placement, float physicalScale);
