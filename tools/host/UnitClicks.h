#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "BusClock.h"

namespace devlink { class ControlClient; }

/** The beats a unit of the device host plays, as its clicks sound, timed on this machine's steady
    clock (in ms since its epoch), which the host's blocks are paced on too. The unit is the first
    one the device host lists whose stream the driver bound. */
class UnitClicks
{
public:
    UnitClicks();
    ~UnitClicks();

    bool connected() const noexcept   { return unit.has_value(); }

    /** Sets the device host's bus clock against the steady clock where the bus starts a frame,
        and starts a new listening: only the clicks from here on count. False without the unit. */
    bool mark (double sampleRate);

    /** The bus clock the last mark set. */
    const devlink::BusClock& busClock() const noexcept   { return clock; }

    /** The clicks of the beats the unit played since the mark. */
    std::vector<double> clicksSinceMark();

private:
    std::unique_ptr<devlink::ControlClient> control;
    std::optional<std::uint32_t> unit;
    devlink::BusClock clock;
    std::uint64_t firstTick = 0;
    double slotsPerMs = 48.0;
};
