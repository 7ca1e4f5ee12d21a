/*
 * Times the beats of one device-host unit on this machine's steady clock. The constructor picks
 * the unit, mark() pairs the start of a bus frame with a steady time and notes the tick count
 * there, and clicksSinceMark() converts later ticks through that pair. A successful mark() has to
 * come first, since the conversion uses the clock, slot rate and first tick it stores.
 */
#include "UnitClicks.h"

#include <chrono>

#include "ControlClient.h"
#include "QTavoProtocol.h"

namespace
{
    /** A frame lasts 1 ms: a new one starts well within this many polls. */
    constexpr int maxPolls = 100000;

    double steadyMs()
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }
}

UnitClicks::UnitClicks() : control (std::make_unique<devlink::ControlClient> (devlink::defaultSocketPath()))
{
    if (! control->connected())
        return;

    const auto answer = control->call (devlink::ListUnits {});
    if (const auto* units = answer ? std::get_if<std::vector<devlink::UnitInfo>> (&answer->result) : nullptr)
        for (const auto& each : *units)
            if (! each.streamPath.empty())
            {
                unit = each.unitId;
                break;
            }
}

UnitClicks::~UnitClicks() = default;

bool UnitClicks::mark (double sampleRate)
{
    if (! unit)
        return false;

    slotsPerMs = devlink::unitSlotsPerMs (sampleRate);
    const auto first = control->followed (*unit);
    if (! first)
        return false;

    for (int i = 0; i < maxPolls; ++i)
    {
        // The steady clock is read on both sides of the call and the midpoint kept, so the
        // answer's time is off by at most half the call: 1000.0 and 1000.4 give 1000.2.
        const auto before = steadyMs();
        const auto now = control->followed (*unit);
        const auto after = steadyMs();
        if (! now)
            return false;

        if (now->currentFrame != first->currentFrame)
        {
            clock = { now->currentFrame, (before + after) / 2.0 };
            firstTick = now->ticksSeen;
            return true;
        }
    }

    return false;
}

std::vector<double> UnitClicks::clicksSinceMark()
{
    std::vector<double> clicks;
    if (! unit)
        return clicks;

    if (const auto state = control->followedWithAllTicks (*unit, firstTick))
        for (const auto& tick : state->ticks)
            if (tick.intoBar % SYNC_TICKS_PER_QUARTER == 0)
                clicks.push_back (clock.msOf (tick, slotsPerMs, state->soundDelayMs));

    return clicks;
}
