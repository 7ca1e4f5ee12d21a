#include "Timeline.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Far below one sample at any tempo and rate, far above rounding noise. */
    constexpr double onBarLineTolerance = 1.0e-6;

    /** The last change of a sorted, non-empty list that lies at or before a position. */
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
    : tempoChanges { { 0.0, 0.0, initialBpm } },
      meterChanges { { 0, 0.0, initialMeter } }
{
}

const Timeline::TempoChange& Timeline::tempoChangeAtPpq (double ppq) const noexcept
{
    return lastAtOrBefore (tempoChanges, [ppq] (const TempoChange& change) { return change.ppq <= ppq; });
}

const Timeline::MeterChange& Timeline::meterChangeAtPpq (double ppq) const noexcept
{
    return lastAtOrBefore (meterChanges, [ppq] (const MeterChange& change) { return change.ppq <= ppq + onBarLineTolerance; });
}

const Timeline::MeterChange& Timeline::meterChangeAtBar (int barIndex) const noexcept
{
    return lastAtOrBefore (meterChanges, [barIndex] (const MeterChange& change) { return change.barIndex <= barIndex; });
}

double Timeline::ppqAtTime (double seconds) const noexcept
{
    const auto& change = lastAtOrBefore (tempoChanges, [seconds] (const TempoChange& c) { return c.seconds <= seconds; });
    return change.ppq + (seconds - change.seconds) * change.bpm / 60.0;
}

double Timeline::timeAtPpq (double ppq) const noexcept
{
    const auto& change = tempoChangeAtPpq (ppq);
    return change.seconds + (ppq - change.ppq) * 60.0 / change.bpm;
}

double Timeline::tempoAtPpq (double ppq) const noexcept
{
    return tempoChangeAtPpq (ppq).bpm;
}

Timeline::Bar Timeline::barAtPpq (double ppq) const noexcept
{
    const auto& change = meterChangeAtPpq (ppq);
    const auto length = change.meter.quartersPerBar();
    const auto barsIn = std::max (0.0, std::floor ((ppq - change.ppq) / length + onBarLineTolerance));

    return { change.barIndex + static_cast<int> (barsIn), change.ppq + barsIn * length, change.meter };
}

double Timeline::ppqOfBar (int barIndex) const noexcept
{
    const auto& change = meterChangeAtBar (barIndex);
    return change.ppq + (barIndex - change.barIndex) * change.meter.quartersPerBar();
}

double Timeline::ppqAfterBars (double ppq, double bars) const noexcept
{
    const auto bar = barAtPpq (ppq);
    const auto target = bar.index + std::max (0.0, ppq - bar.startPpq) / bar.meter.quartersPerBar() + bars;
    const auto targetBar = static_cast<int> (std::floor (target));

    return ppqOfBar (targetBar) + (target - targetBar) * meterChangeAtBar (targetBar).meter.quartersPerBar();
}

void Timeline::setTempo (double ppq, double bpm)
{
    const TempoChange change { ppq, timeAtPpq (ppq), bpm };
    std::erase_if (tempoChanges, [ppq] (const TempoChange& c) { return c.ppq >= ppq; });
    tempoChanges.push_back (change);
}

void Timeline::setMeter (double ppq, Meter meter)
{
    const auto bar = barAtPpq (ppq);
    std::erase_if (meterChanges, [&bar] (const MeterChange& c) { return c.barIndex >= bar.index; });
    meterChanges.push_back ({ bar.index, bar.startPpq, meter });
}
