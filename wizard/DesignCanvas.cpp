/*
 * Fits the design canvas into a component of any size, using one scale for both axes so that
 * nothing is distorted.
 */
#include "DesignCanvas.h"

#include <algorithm>
#include <cmath>

DesignCanvas DesignCanvas::fit (int componentWidth, int componentHeight)
{
    const auto w = (float) componentWidth;
    const auto h = (float) componentHeight;
    // The tighter axis decides: 1000 x 700 gives min (2, 2.22) = 2, a canvas 630 high and an
    // offset of 35 down.
    const auto s = std::min (w / width, h / height);
    return { s, { (w - width * s) / 2.0f, (h - height * s) / 2.0f } };
}

juce::AffineTransform DesignCanvas::toComponent() const
{
    return juce::AffineTransform::scale (scale).translated (offset);
}

juce::Rectangle<int> DesignCanvas::toComponent (juce::Rectangle<float> design) const
{
    const auto round = [] (float value) { return (int) std::lround (value); };
    return { round (design.getX() * scale + offset.x), round (design.getY() * scale + offset.y),
             round (design.getWidth() * scale), round (design.getHeight() * scale) };
}
