#include "Timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    /** Far below one sample at any tempo and rate, far above rounding noise. */
    constexpr double onBarLineTolerance = 1.0e-6;

    constexpr double largestDouble = std::numeric_limits<double>::max();

    /** The last change of a sorted, non-empty list that lies at or before a position, or the
        first when none does. */
    template <typename Changes, typename IsAtOrBefore>
    const auto& lastAtOrBefore (const Changes& changes, IsAtOrBefore isAtOrBefore) noexcept
    {
        const auto found = std::find_if (changes.rbegin(), changes.rend(), isAtOrBefore);
        return found == changes.rend() ? changes.front() : *found;
    }
}

Timeline::Timeline()
    : Timeline (120.0, { 4, 4 })
{
}

Timeline::Timeline (double initialBpm, Meter initialMeter)
    : tempoChanges { { 0.0, initialBpm } },
      meterChanges { { 0.0, 0.0, initialMeter } }
{
}

const Timeline::TempoChange& Timeline::tempoChangeAtPpq (double ppq) const noexcept
{
    return lastAtOrBefore (tempoChanges, [ppq] (const TempoChange& change) { return change.ppq <= ppq; });
}

const Timeline::MeterChange& Timeline::meterChangeAtPpq (double ppq) const noexcept
{
    return lastAtOrBefore (meterChanges, [ppq] (const MeterChange& change) { return change.ppq <= ppq; });
}

const Timeline::MeterChange& Timeline::meterChangeAtBar (double barIndex) const noexcept
{
    return lastAtOrBefore (meterChanges, [barIndex] (const MeterChange& change) { return change.barIndex <= barIndex; });
}

double Timeline::tempoAtPpq (double ppq) const noexcept
{
    return tempoChangeAtPpq (ppq).bpm;
}

Timeline::Bar Timeline::barAtPpq (double ppq) const noexcept
{
    const auto& change = meterChangeAtPpq (ppq);
    const auto length = change.meter.quartersPerBar();
    // Only a position and a change at opposite ends of the double range lie further apart.
    const auto sinceChange = std::clamp (ppq - change.ppq, -largestDouble, largestDouble);

    // The remainder is exact however far the position lies from the change, and taking it from
    // the position keeps the bar's start at or before it (before the first change it is negative).
    auto intoBar = std::fmod (sinceChange, length);
    if (intoBar < 0.0)
        intoBar += length;

    const auto index = std::clamp (change.barIndex + std::round ((sinceChange - intoBar) / length), -largestDouble, largestDouble);
    return { index, ppq - intoBar, change.meter };
}

double Timeline::ppqOfBar (double barIndex) const noexcept
{
    const auto& change = meterChangeAtBar (barIndex);
    return change.ppq + (barIndex - change.barIndex) * change.meter.quartersPerBar();
}

double Timeline::quartersInBars (double ppq, double bars) const noexcept
{
    const auto bar = barAtPpq (ppq);
    const auto intoBar = ppq - bar.startPpq;
    auto length = bar.meter.quartersPerBar();

    // Counted from the start of the bar: whole bars, meter change by meter change, then the part
    // of a bar left.
    const auto barsFromStart = intoBar / length + bars;
    auto wholeBars = std::floor (barsFromStart);
    const auto partOfBar = barsFromStart - wholeBars;
    auto quarters = -intoBar;
    auto barIndex = bar.index;

    for (const auto& change : meterChanges)
    {
        const auto barsToChange = change.barIndex - barIndex;

        if (barsToChange <= 0.0)
            continue;

        if (barsToChange > wholeBars)
            break;

        quarters += barsToChange * length;
        wholeBars -= barsToChange;
        barIndex = change.barIndex;
        length = change.meter.quartersPerBar();
    }

    return quarters + (wholeBars + partOfBar) * length;
}

double Timeline::secondsOfQuarters (double ppq, double quarters) const noexcept
{
    if (quarters < 0.0)
        return -secondsOfQuarters (ppq + quarters, -quarters);

    // Per quarter note first, here and below: the furthest positions then do not overflow.
    auto bpm = tempoAtPpq (ppq);
    auto seconds = 0.0;

    for (const auto& change : tempoChanges)
    {
        const auto toChange = change.ppq - ppq;

        if (toChange <= 0.0)
            continue;

        if (toChange >= quarters)
            break;

        seconds += toChange * (60.0 / bpm);
        quarters -= toChange;
        ppq = change.ppq;
        bpm = change.bpm;
    }

    return seconds + quarters * (60.0 / bpm);
}

double Timeline::quartersInSeconds (double ppq, double seconds) const noexcept
{
    auto bpm = tempoAtPpq (ppq);
    auto quarters = 0.0;

    for (const auto& change : tempoChanges)
    {
        const auto toChange = change.ppq - ppq;

        if (toChange <= 0.0)
            continue;

        const auto secondsToChange = toChange * (60.0 / bpm);

        if (secondsToChange >= seconds)
            break;

        quarters += toChange;
        seconds -= secondsToChange;
        ppq = change.ppq;
        bpm = change.bpm;
    }

    return quarters + seconds * (bpm / 60.0);
}

double Timeline::ppqAfterSeconds (double ppq, double seconds) const noexcept
{
    const auto after = ppq + quartersInSeconds (ppq, seconds);
    const auto bar = barAtPpq (after);
    const auto nextBarLine = bar.startPpq + bar.meter.quartersPerBar();

    return nextBarLine > after && nextBarLine - after < onBarLineTolerance ? nextBarLine : after;
}

double Timeline::timeAtPpq (double ppq) const noexcept
{
    return secondsOfQuarters (0.0, ppq);
}

void Timeline::setTempo (double ppq, double bpm)
{
    std::erase_if (tempoChanges, [ppq] (const TempoChange& c) { return c.ppq >= ppq; });
    tempoChanges.push_back ({ ppq, bpm });
}

void Timeline::setMeter (double ppq, Meter meter)
{
    const auto bar = barAtPpq (ppq);
    std::erase_if (meterChanges, [&bar] (const MeterChange& c) { return c.barIndex >= bar.index; });
    meterChanges.push_back ({ bar.index, bar.startPpq, meter });
}
