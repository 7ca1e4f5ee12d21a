#pragma once

#include "PictureAreas.h"

/** The picture drawn by the software renderer into an image of size (one pixel per design unit),
    on black, for probing pixels. */
juce::Image renderPicture (const Picture& picture, juce::Rectangle<float> area, juce::Point<int> size = { 500, 315 });
