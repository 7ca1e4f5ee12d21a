/*
 * Taking and skipping both advance one shared x towards a fixed right edge, so call order places
 * the controls.
 */
#include "RowCursor.h"

namespace AutoDetect
{
RowCursor::RowCursor (float left, float width, float rowTop, float rowHeight)
    : x (left), right (left + juce::jmax (width, 0.0f)), top (rowTop), height (juce::jmax (rowHeight, 0.0f))
{
}

juce::Rectangle<float> RowCursor::take (float width)
{
    // With 7 left, a request for 12 yields 7 and later boxes get 0.
    const auto taken = juce::jmin (remaining(), width);
    const juce::Rectangle<float> box (x, top, taken, height);
    x += taken;
    return box;
}

void RowCursor::skip (float gap)
{
    x += juce::jmin (remaining(), gap);
}

float RowCursor::remaining() const
{
    return right - x;
}
} // namespace AutoDetect
