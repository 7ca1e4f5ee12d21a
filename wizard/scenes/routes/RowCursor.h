#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** Lays a host's controls out left to right along one row: each control and each gap takes the
    width it asks for while the row's width lasts, so a narrow row ends in empty boxes instead of
    boxes that overflow or turn negative. */
class RowCursor
{
public:
    RowCursor (float left, float width, float top, float height);

    /** The next control: up to width wide, the row's top and height. */
    juce::Rectangle<float> take (float width);

    /** Leaves up to gap free before the next control. */
    void skip (float gap);

    /** The width still free. */
    float remaining() const;

private:
    float x;
    float right;
    float top;
    float height;
};
} // namespace AutoDetect
