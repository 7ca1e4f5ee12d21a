/*
 * Reduces a list of offsets to a median and two distances from it, then words two such results as
 * a report. Empty input leaves zeros, and the zero tick count selects the other message.
 */
#include "OffsetSpread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

OffsetSpread OffsetSpread::of (const std::vector<double>& offsetsMs)
{
    OffsetSpread spread;
    spread.ticks = offsetsMs.size();
    if (offsetsMs.empty())
        return spread;

    // A copy, because nth_element reorders what it works on. With an even count the upper middle
    // value is taken: the third smallest of four.
    auto sorted = offsetsMs;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t> (sorted.size() / 2);
    std::nth_element (sorted.begin(), middle, sorted.end());
    spread.median = *middle;

    std::vector<double> distances;
    distances.reserve (offsetsMs.size());
    for (const auto offset : offsetsMs)
        distances.push_back (std::abs (offset - spread.median));
    // For 200 distances this is index 198; the division rounds down, so the index stays below the
    // size.
    const auto percentile = distances.begin() + static_cast<std::ptrdiff_t> (distances.size() * 99 / 100);
    std::nth_element (distances.begin(), percentile, distances.end());
    spread.within99 = *percentile;
    // After nth_element nothing before percentile is larger than it, so the maximum lies from
    // there on.
    spread.worst = *std::max_element (percentile, distances.end());
    return spread;
}

std::string describeOnOneClock (const OffsetSpread& againstAudio, const OffsetSpread& path)
{
    if (againstAudio.ticks == 0)
        return "The unit's clicks against the host's audio: no tick to set against it (none timed on one clock away from"
               " the host's late blocks).\n";

    char text[400];
    std::snprintf (text, sizeof (text),
                   "The unit's clicks against the host's audio: median %+.3f ms, 99 in 100 within %.3f ms of it, worst %.3f ms"
                   " (%llu ticks).\n"
                   "The path, plug-in hands the word over -> unit plays it: median %.3f ms, 99 in 100 within %.3f ms of it,"
                   " worst %.3f ms.\n",
                   againstAudio.median, againstAudio.within99, againstAudio.worst,
                   static_cast<unsigned long long> (againstAudio.ticks), path.median, path.within99, path.worst);
    return text;
}
