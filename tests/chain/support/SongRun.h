#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HostModel.h"
#include "SyncStreamDecoder.h"
#include "UnitConfig.h"

namespace chain
{

/** The ring ran dry under the playing host, and the driver made up the silence it sent, or kept
    some of it: that moves every later tick. */
struct Realignment
{
    double fromDueMs = 0.0;       // host due times of its ticks: the first one the silence delayed...
    double settledDueMs = 0.0;    // ...and the first one after it
    double shiftMs = 0.0;         // how far it moved the ticks (later: positive)
};

/** What one song showed, host against unit. */
struct SongFigures
{
    std::optional<double> lockMs;          // stream start until the driver first locked
    std::optional<double> claimLockMs;     // the last claim again until the driver locked after it
    std::optional<double> claimFirstTickMs;// the last claim again until the unit's first tick of the new stream
    std::optional<double> firstTickMs;     // first play until the unit's first tick
    std::size_t hostTicks = 0;             // ticks of the blocks the host processed while playing
    std::size_t unitTicks = 0;

    // Host ticks the unit never heard, by the reason the design gives for them:
    std::size_t heldBack = 0;              // ahead of the first tick of a pass or a jump (start held, jump)
    std::size_t cut = 0;                   // behind the last tick of a pass (stop, jump, unplug)
    std::size_t handOver = 0;              // after a claim again, due before the unit's first tick of the new
                                           // stream: no packet of it came in time (its first frame drops the
                                           // overrun the host wrote meanwhile)
    std::size_t droppedAfterLate = 0;      // within a second after a block later than the fill margin
    std::size_t notPlayed = 0;             // of blocks a dropout skipped (the host never played them)
    // ...and the faults:
    std::size_t lost = 0;                  // anywhere else
    std::size_t unmatched = 0;             // unit ticks at no host tick's place, or out of order

    std::vector<double> offsetsMs;         // unit against the host's audio, away from late blocks
    std::vector<double> pathMs;            // unit against the block that wrote the tick (due time and place), likewise
    std::vector<std::pair<double, double>> timeline;   // every heard tick: host due time and offset, ms
    std::vector<double> searchStartsMs;    // tracking resets and searches the driver started after it first locked
    std::vector<Realignment> realignments; // each time the ring ran dry while the host played
    double wordStepMs = 1.0 / 48.0;        // the most one word moves a tick on the bus clock
    std::size_t lateBlocks = 0;            // blocks later than the fill margin
    std::uint64_t frames = 0;              // how long the song ran on the chain's clock, the drain included
    bool unitRunningAtEnd = false;
    /** Words of groups the unit dropped: a tempo or song position that an empty word split, as
        the driver's silence or alignment can where it cuts the stream. */
    std::size_t malformedWords = 0;
    std::vector<SyncStreamDecoder::MalformedWord> lastMalformed;   // the latest of them, with the words around them
    /** Times the plug-in's reported latency changed between the host's prepare calls: each makes a
        host redo its delay compensation. */
    std::size_t latencyChanges = 0;

    std::vector<std::string> faults;       // what the song got wrong, in words
};

/** How a tick's audio is heard, for the offsets. */
struct ListeningSetup
{
    double outputLatencyBlocks = 2.0;
};

SongFigures runSong (const Song& song, units::UnitConfig unit = units::UnitConfig::metraxa(), ListeningSetup listening = {});

/** After one host block later than the driver's fill margin: how soon the unit's ticks were back
    in their place, which is where the same song without that block has them. Where that song's
    ring runs dry on its own after the block was due and keeps some of the silence it sent, its
    ticks move on by that much; the late song, making up its own silence then, had no such frame,
    so from there the place they had before (moved on as the quiet song moves) counts as well. */
struct Recovery
{
    double latenessMs = 0.0;
    std::optional<double> backWithinMs;   // after the late block's due time; nothing if never
    int searches = 0;                     // tracking resets and searches the late block caused
    double shiftMs = 0.0;                 // largest distance of a tick from its place
};

Recovery recoveryAfter (const SongFigures& quiet, const SongFigures& disturbed, double lateDueMs, double latenessMs);

/** The command that replays one song. */
std::string replayCommand (const SongRequest& request);

} // namespace chain
