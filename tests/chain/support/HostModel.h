#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace chain
{

/** What a host does after its audio thread was held up: plays the missed blocks back to back,
    or drops them (an audio dropout: the play head jumps ahead). */
enum class AfterHoldUp { catchUp, dropout };

/** Something the host does at the start of a block. */
struct HostAction
{
    enum class Kind
    {
        play,          // the transport starts
        stop,          // the transport stops
        tempo,         // `value` bpm from here on
        meterJump,     // the play head moves to the next bar line, which starts a meter of numerator / denominator
        loopJump,      // the play head moves back `value` bars, to a bar line
        blockSize,     // stopped: a new prepare call with `value` samples per block
        unplug,        // the unit is unplugged; plugged back in `value` blocks later
        plugIn,
        claimAgain     // the device link claims the unit again: its stream starts anew under the playing host
    };

    std::int64_t block = 0;   // index of the block it happens before
    Kind kind = Kind::play;
    double value = 0.0;
    int numerator = 4;
    int denominator = 4;

    bool operator== (const HostAction&) const = default;
};

/** How the host sizes its blocks between its prepare calls. */
enum class BlockSizing
{
    prepared,          // every block has the prepared size
    drawnEveryBlock,   // an engine that draws a size for every block, from 64 samples up to the prepared size
    splitAtLoopEnds    // the song loops its first bar, and the block at each loop end comes in eight pieces,
                       // one of them starting at the loop end
};

/** One song for the chain: the host's settings and script, and when each block is processed. All
    of it follows from the seed (and the settings a caller pins). */
struct Song
{
    std::uint32_t seed = 1;
    double sampleRate = 48000.0;
    int blockSize = 256;
    double driftPpm = 0.0;           // the audio clock against the USB clock
    AfterHoldUp afterHoldUp = AfterHoldUp::catchUp;
    double startBpm = 120.0;
    std::int64_t blocks = 0;         // blocks of the song, the last ones stopped
    std::vector<HostAction> actions; // sorted by block
    BlockSizing sizing = BlockSizing::prepared;
    /** The samples of each block, where the host hands out sizes of its own (empty: the prepared size). */
    std::vector<int> blockSamples;
    bool unloadAtEnd = false;        // the host exits at once after the last stop

    /** Lateness of each block's processing after it was due, in ms (hold-ups included). */
    std::vector<double> lateness;
    /** Frames the bus serviced late, and by how much (ms), in order. */
    std::vector<std::pair<std::uint64_t, double>> lateFrames;

    std::string describe() const;

    bool operator== (const Song&) const = default;
};

/** How the host's lateness is drawn. */
struct LatenessModel
{
    double typicalMs = 0.25;          // mean of the everyday lateness (exponential)...
    double typicalCapMs = 1.0;        // ...which never exceeds this
    double unevenChance = 0.0;        // a block later than the everyday, up to unevenMaxMs
    double unevenMaxMs = 0.0;
    double lateBlockChance = 1.0 / 400.0;   // a block lateBlockMinMs to lateBlockMaxMs late
    double lateBlockMinMs = 2.0;
    double lateBlockMaxMs = 4.0;
    double holdUpsPerSecond = 0.25;   // hold-ups of 5 to 100 ms
    double lateFramesPerSecond = 0.0; // bus frames serviced 2 to lateFrameMaxMs late...
    double lateFrameMaxMs = 0.0;      // ...which see the writes made meanwhile

    /** A host on a loaded machine, as the real-time harness plays: its lateness varies from one
        second to the next by more than the driver's band is wide, and now and then a block is
        several ms late and the next one on time, so that two blocks land in one frame; the bus's
        frames, serviced on the same machine, are late now and then as well. No hold-ups; songs
        under it run on the bus's clock (no drift). */
    static LatenessModel jitteryHost();
};

/** Settings a caller can pin; the rest is drawn from the seed. */
struct SongRequest
{
    std::uint32_t seed = 1;
    double seconds = 12.0;
    double sampleRate = 0.0;          // 0: drawn
    int blockSize = 0;                // 0: drawn
    bool eventful = true;             // tempo, meter, jumps, stops, block sizes and unplugging
    LatenessModel lateness;
    double claimAgainAtSeconds = 0.0; // a plain song's claim of the unit again while it plays (0: none)
    BlockSizing sizing = BlockSizing::prepared;   // a plain song's block sizes
};

Song makeSong (const SongRequest& request);

/** A song that only plays, at the rate and block size given: start, play, stop. */
SongRequest plainSong (std::uint32_t seed, double seconds, double sampleRate, int blockSize);

/** A plain song under a jittery host on the bus's clock, claimed again at `claimAtSeconds`. */
Song makeJitterySong (std::uint32_t seed, double seconds, double sampleRate, int blockSize, double claimAtSeconds);

/** A song with everyday lateness only, and the same song with one block late: the first shows
    where the second's ticks belong. */
struct LateBlockSongs
{
    Song quiet;
    Song late;
    double lateDueMs = 0.0;   // when the late block was due, on the USB clock
};

/** The late block is the one due at `atSeconds`; the script must not change the block size. */
LateBlockSongs makeLateBlockSongs (SongRequest request, double atSeconds, double lateMs);

} // namespace chain
