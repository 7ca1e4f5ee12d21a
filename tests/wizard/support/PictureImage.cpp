/*
 * Runs a picture's drawing code against an in-memory bitmap, cleared to black, and returns its
 * pixels.
 */
#include "PictureImage.h"

juce::Image renderPicture (const Picture& picture, juce::Rectangle<float> area, juce::Point<int> size)
{
    juce::Image image (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    picture (g, area);
    return image;
}
