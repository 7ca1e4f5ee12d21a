#pragma once

#include <optional>

/** The start of the bar that the position `ppq` lies in, in quarter notes.

    The host's own bar start is taken when it lies at or before the position and less than one bar
    (`barLength` quarter notes) before it. Hosts differ here: some leave it out, and at least one
    reports a bar start ahead of the position (4 x the bar number counted from 1, whatever the
    meter); a stale or misplaced bar start would put the next tick outside the block, and the unit
    would get no ticks at all. Otherwise the bar start is derived by whole bars of the current
    meter: from `lastBarStart` (the bar start of an earlier block) when that lies at or before the
    position, else from 0, as if the meter had held since the song's start.
*/
double resolveBarStart (double ppq, std::optional<double> reported, double lastBarStart, double barLength) noexcept;
