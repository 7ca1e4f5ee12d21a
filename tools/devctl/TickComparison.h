#pragma once

#include "BusClock.h"
#include "Messages.h"
#include "OffsetSpread.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

/** When the host played each tick, as the host harness records it with --ticks:

        rate 48000
        pass
        tick 0 0
        tick 31.25 1
        ...
        jump 96000 256
        tick 96003.5 0
        ...
        stop 192000 256
        late 120064 7.5

    Times are in samples the host has processed since its first block, so they run on through
    stops and jumps as an audio clock does; after a tick's time comes its place in its bar, in
    ticks. A pass runs from a start of the transport to its stop;
    a jump of the song position while playing splits it into stretches. "jump" and "stop" give the
    sample the stretch ended at and the block size then. "late" gives a block the host processed
    late, from the sample it began at, and by how many milliseconds; it may come anywhere.

    Records of a paced host also set the samples on the machine's monotonic clock (ms since its
    epoch), with lines that may come anywhere and hold for the ticks after them:

        clock 0 81234567.125      the block at sample 0 was due then, the samples after at the rate
        clock 96000 off           blocks from here on were not paced: no due times
        latency 706 512           the module's reported latency and the output's, in samples
        bus 1234567 81234560.5    the device host's bus began this frame then

    A record without them (as earlier harnesses wrote) compares on the two counters alone.
*/
struct HostTickRecord
{
    struct Tick
    {
        double sample = 0.0;
        std::uint32_t intoBar = 0;
        std::optional<double> dueMs;   // when the host processed it, on the monotonic clock
        double heardAfterMs = 0.0;     // from then until its audio is heard
    };

    struct Stretch
    {
        std::vector<Tick> ticks;
        std::optional<double> endSample;
        int blockAtEnd = 0;
    };

    struct Pass
    {
        std::vector<Stretch> stretches;
    };

    struct LateBlock
    {
        double sample = 0.0;
        double milliseconds = 0.0;
    };

    double sampleRate = 0.0;
    std::vector<Pass> passes;
    std::vector<LateBlock> lateBlocks;
    std::vector<devlink::BusClock> busClocks;   // in the order set

    /** Nothing, with the reason in error, for a record that is not well formed. */
    static std::optional<HostTickRecord> parse (std::istream& input, std::string& error);
};

/** The unit's ticks against the host's. */
struct TickComparison
{

    std::uint64_t expected = 0;
    std::uint64_t received = 0;      // matched to a host tick
    std::uint64_t heldAtStart = 0;   // the host's first ticks of a pass, played while the stream settled
    std::uint64_t cutAtStops = 0;    // the host's last ticks before a stop or jump, still in the delay then
    std::uint64_t skippedAtJumps = 0; // the host's first ticks after a jump that the unit had just had before it
    std::uint64_t lost = 0;          // missing anywhere else
    std::uint64_t extra = 0;         // more ticks in a pass than the host played
    std::uint64_t outOfOrder = 0;    // ticks not later than the one before
    double medianOffsetMs = 0.0;     // the unit's time of a tick minus the host's
    double offsetMs99 = 0.0;         // 99 in 100 offsets lie at most this far from the median
    double worstOffsetMs = 0.0;      // the largest distance of an offset from the median
    std::uint64_t lateBlocks = 0;    // blocks the host itself processed late
    double worstLateMs = 0.0;
    std::uint64_t afterLateBlocks = 0; // ticks received while the stream recovered from those
    /** With a paced record and a bus clock: the unit's click against the host's audio of the same
        beat (the block's due time, the tick's place in it, the reported and the output latency),
        and the path from the plug-in to the unit's click (due time and place in the block), both
        away from blocks the host processed late. */
    OffsetSpread againstAudio;
    OffsetSpread path;

    /** The unit's passes are matched to the host's from the last one back, so a unit that
        followed earlier sessions compares too. A pass the plug-in started late, once the stream
        had settled, begins at the host's tick with the place in the bar the unit's first tick
        has, the latest that leaves the unit no fewer ticks than it heard. Inside a pass the ticks are matched in order; at a
        jump the unit's next tick goes with whichever host tick it lies closest to in time: the
        next of the stretch, or one of the first 16 after the jump. The stretch's ticks it passes
        over were cut there; the ones after the jump it passes over lie up to 15 ticks back from
        where the stream was, ticks it had already played, which it does not repeat. A stopping
        or jumping host drops what is still in its delay line: missing ticks due in the last two
        blocks and 10 ms before the end of a stretch, and as much again as the stream then ran
        later than its median, count as cut, others as lost.

        A host that processes a block late leaves the stream short: the driver fills the gap with
        silence and re-aligns, and for a second or more the ticks come late. Offsets from the late
        block's start to 5 s after it ended tell how the machine kept time, not how the stream
        did: they are left out of the median and the spread, and counted apart.

        The unit sounds a tick soundDelayMs after its word reached it. */
    static TickComparison of (const HostTickRecord& host, const std::vector<devlink::TickHeard>& unit, double soundDelayMs = 0.0);
};
