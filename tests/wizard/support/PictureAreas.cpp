/*
 * Runs a picture's paint function over a grid of area sizes and reports shapes with unusable
 * geometry. Each painting goes to a RecordingContext in place of a real image, so the drawn shapes
 * can be examined as data. findInvertedGeometry ties the other functions together.
 */
#include "PictureAreas.h"

#include <algorithm>
#include <cmath>

// Eight widths by eight heights give 64 areas, including empty ones.
std::vector<juce::Rectangle<float>> pictureTestAreas()
{
    static const float widths[] = { 0.0f, 1.0f, 9.0f, 40.0f, 97.5f, 180.0f, 452.0f, 680.0f };
    static const float heights[] = { 0.0f, 1.0f, 7.0f, 23.0f, 47.5f, 90.0f, 156.0f, 428.0f };
    std::vector<juce::Rectangle<float>> areas;
    for (const auto w : widths)
        for (const auto h : heights)
            areas.emplace_back (24.0f, 42.0f, w, h);
    return areas;
}

std::vector<DrawnShape> recordPicture (const Picture& picture, juce::Rectangle<float> area)
{
    // As large as the biggest area, 680 x 428.
    RecordingContext context ({ 0, 0, 680, 428 });
    {
        juce::Graphics g (context);
        picture (g, area);
    }
    return context.shapes();
}

size_t countShapes (const std::vector<DrawnShape>& shapes, DrawnShape::Kind kind)
{
    return (size_t) std::count_if (shapes.begin(), shapes.end(), [kind] (const DrawnShape& s) { return s.kind == kind; });
}

std::vector<DrawnShape> invertedShapes (const std::vector<DrawnShape>& shapes)
{
    std::vector<DrawnShape> found;
    for (const auto& shape : shapes)
    {
        const auto& b = shape.bounds;
        // Tested separately because a comparison with NaN is false, so NaN would pass the negative
        // check below.
        const auto finite = std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth())
                         && std::isfinite (b.getHeight());
        const auto negative = shape.kind != DrawnShape::Kind::line && (b.getWidth() < 0.0f || b.getHeight() < 0.0f);
        if (! finite || negative)
            found.push_back (shape);
    }
    return found;
}

std::vector<juce::String> findInvertedGeometry (const Picture& picture)
{
    std::vector<juce::String> faults;
    // One picture can add several entries per area, so each names its area's size.
    for (const auto& area : pictureTestAreas())
        for (const auto& shape : invertedShapes (recordPicture (picture, area)))
            faults.push_back (describe (shape) + " in a " + juce::String (area.getWidth()) + " x "
                              + juce::String (area.getHeight()) + " area");
    return faults;
}
