#pragma once

#include <juce_graphics/juce_graphics.h>

/** The wizard's 500 x 315 design canvas scaled uniformly into a component and centred in it. */
struct DesignCanvas
{
    static constexpr float width = 500.0f;
    static constexpr float height = 315.0f;

    float scale = 1.0f;
    juce::Point<float> offset;

    static DesignCanvas fit (int componentWidth, int componentHeight);

    /** Design units to component pixels: the scale, then the centring offset. */
    juce::AffineTransform toComponent() const;

    /** A design rectangle in component pixels, each of x, y, width and height rounded. */
    juce::Rectangle<int> toComponent (juce::Rectangle<float> design) const;
};
