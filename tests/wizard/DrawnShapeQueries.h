#pragma once

#include "RecordingContext.h"

#include <algorithm>
#include <optional>
#include <vector>

/** The shapes of a kind drawn in a colour. */
inline std::vector<DrawnShape> shapesOf (const std::vector<DrawnShape>& shapes, DrawnShape::Kind kind, juce::Colour colour)
{
    std::vector<DrawnShape> found;
    std::copy_if (shapes.begin(), shapes.end(), std::back_inserter (found),
                  [&] (const DrawnShape& s) { return s.kind == kind && s.colour == colour; });
    return found;
}

/** Whether a shape of the kind was drawn in the colour exactly over r. */
inline bool drawnOver (const std::vector<DrawnShape>& shapes, DrawnShape::Kind kind, juce::Colour colour, juce::Rectangle<float> r)
{
    const auto candidates = shapesOf (shapes, kind, colour);
    return std::any_of (candidates.begin(), candidates.end(), [&] (const DrawnShape& s)
                        { return s.bounds.getPosition().getDistanceFrom (r.getPosition()) < 0.01f
                              && std::abs (s.bounds.getWidth() - r.getWidth()) < 0.01f
                              && std::abs (s.bounds.getHeight() - r.getHeight()) < 0.01f; });
}

/** Whether a shape of the kind was drawn in the colour inside r. */
inline bool drawnInside (const std::vector<DrawnShape>& shapes, DrawnShape::Kind kind, juce::Colour colour, juce::Rectangle<float> r)
{
    const auto candidates = shapesOf (shapes, kind, colour);
    return std::any_of (candidates.begin(), candidates.end(),
                        [&] (const DrawnShape& s) { return r.expanded (0.01f).contains (s.bounds); });
}

/** The mouse pointer of a picture as drawn: where its tip is, whether it is pressed, how visible. */
struct DrawnPointer
{
    juce::Point<float> tip;
    bool pressed;
    float alpha;
};

/** The pointer's white arrow, the last white path drawn at the pointer's size: its outline starts
    at the tip and is 15.2 high, 0.9 of that while pressed. */
inline std::optional<DrawnPointer> pointerIn (const std::vector<DrawnShape>& shapes)
{
    for (auto s = shapes.rbegin(); s != shapes.rend(); ++s)
        if (s->kind == DrawnShape::Kind::pathBounds && (s->colour.getARGB() & 0xffffff) == 0xffffff && s->bounds.getHeight() > 12.0f
            && s->bounds.getHeight() < 16.0f)
            return DrawnPointer { s->bounds.getTopLeft(), s->bounds.getHeight() < 14.0f, s->colour.getFloatAlpha() };
    return std::nullopt;
}
