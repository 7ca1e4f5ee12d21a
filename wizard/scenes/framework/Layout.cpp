/*
 * Maps beats linearly to x without clamping, so callers must cut out-of-range beats themselves.
 */
#include "Layout.h"

namespace AutoDetect
{
float Layout::beatToX (double beat) const
{
    jassert (beatEnd > beatStart);
    return lanesArea.getX() + (float) ((beat - beatStart) / (beatEnd - beatStart)) * lanesArea.getWidth();
}
} // namespace AutoDetect
