#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** How the unit's ticks lie against a reference on one clock, in ms. */
struct OffsetSpread
{
    std::uint64_t ticks = 0;
    double median = 0.0;
    double within99 = 0.0;   // 99 in 100 lie at most this far from the median
    double worst = 0.0;      // the largest distance from the median

    static OffsetSpread of (const std::vector<double>& offsetsMs);
};

/** The unit's clicks against the host's audio, and the path from the plug-in to the unit, in the
    words the comparison prints them in. */
std::string describeOnOneClock (const OffsetSpread& againstAudio, const OffsetSpread& path);
