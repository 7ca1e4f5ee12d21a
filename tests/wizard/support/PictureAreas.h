#pragma once

#include "RecordingContext.h"

#include <functional>
#include <vector>

/** A picture under test: it paints into the area it is given. */
using Picture = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

/** Areas from 0 x 0 up to the whole window's 680 x 428, every combination of a set of widths and
    heights that includes the sizes where the pictures' parts run out of room, all placed where the
    wizard places its picture. */
std::vector<juce::Rectangle<float>> pictureTestAreas();

/** What the picture draws into the area, recorded. */
std::vector<DrawnShape> recordPicture (const Picture& picture, juce::Rectangle<float> area);

/** How many of the shapes are of the kind. */
size_t countShapes (const std::vector<DrawnShape>& shapes, DrawnShape::Kind kind);

/** The shapes with a position or size that is not a finite number, or with a negative width or
    height (lines excepted: they may run in any direction). */
std::vector<DrawnShape> invertedShapes (const std::vector<DrawnShape>& shapes);

/** Paints the picture into every test area; a description of each inverted shape found, with its
    area (empty when there are none). */
std::vector<juce::String> findInvertedGeometry (const Picture& picture);
