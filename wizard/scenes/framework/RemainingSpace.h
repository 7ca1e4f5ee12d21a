#pragma once

#include <algorithm>

namespace AutoDetect
{
/** A length handed out piece by piece along a row or a column. No piece is longer than what is
    left and none is negative, so a picture squeezed into a small area gets empty boxes. */
class RemainingSpace
{
public:
    explicit RemainingSpace (float length) : left (std::max (length, 0.0f)) {}

    /** Up to `wanted` of what is left, taken off it. */
    float take (float wanted)
    {
        const auto taken = std::clamp (wanted, 0.0f, left);
        left -= taken;
        return taken;
    }

    float remaining() const { return left; }

private:
    float left;
};
} // namespace AutoDetect
