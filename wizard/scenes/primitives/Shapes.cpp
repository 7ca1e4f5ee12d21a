/*
 * Builds small symbols as paths and paints them in the colour the caller has set beforehand: the
 * triangle is filled, the chevron stroked as an open line with rounded joints and ends.
 */
#include "Shapes.h"

namespace AutoDetect
{
void fillTriangle (juce::Graphics& g, juce::Rectangle<float> r, bool pointsRight)
{
    juce::Path p;
    if (pointsRight)
        p.addTriangle (r.getX(), r.getY(), r.getX(), r.getBottom(), r.getRight(), r.getCentreY());
    else
        p.addTriangle (r.getX(), r.getY(), r.getRight(), r.getY(), r.getCentreX(), r.getBottom());
    g.fillPath (p);
}

void strokeChevron (juce::Graphics& g, juce::Point<float> c, float size, float lineWidth)
{
    juce::Path p;
    p.startNewSubPath (c.x - size / 2.0f, c.y - size);
    p.lineTo (c.x + size / 2.0f, c.y);
    p.lineTo (c.x - size / 2.0f, c.y + size);
    g.strokePath (p, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace AutoDetect
