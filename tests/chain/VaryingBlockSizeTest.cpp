#include <gtest/gtest.h>

#include "SongRun.h"

namespace
{

struct SizingCase
{
    chain::BlockSizing sizing;
    double sampleRate;
    int blockSize;
    double lockWithinMs;
};

/** Hosts that hand out block sizes of their own between prepare calls: one that draws a size for
    every block up to the prepared one, and one that loops a bar and splits the block at each loop
    end in eight. The plug-in keeps one latency and one fill target per prepare call: the host does
    not redo its delay compensation, the driver locks, and the unit hears every tick in its place
    and every group whole. The looping host locks as the lock table's songs of its size do; against
    writes that change size from block to block and are no whole number of frames, the driver's
    search, which sees the fill once a frame, takes up to about three times as long. */
TEST (VaryingBlockSizes, OneLatencyPerPrepareWholeGroupsAndEveryTick)
{
    const SizingCase cases[] = {
        { chain::BlockSizing::drawnEveryBlock, 48000.0, 512, 4000.0 },
        { chain::BlockSizing::drawnEveryBlock, 44100.0, 256, 1000.0 },
        { chain::BlockSizing::splitAtLoopEnds, 48000.0, 512, 1500.0 },
        { chain::BlockSizing::splitAtLoopEnds, 44100.0, 256, 1500.0 },
    };

    for (const auto& c : cases)
        for (std::uint32_t seed = 1; seed <= 3; ++seed)
        {
            auto request = chain::plainSong (seed, 10.0, c.sampleRate, c.blockSize);
            request.lateness.holdUpsPerSecond = 0.0;
            request.lateness.lateBlockChance = 0.0;
            request.sizing = c.sizing;
            const auto song = chain::makeSong (request);
            const auto figures = chain::runSong (song);
            SCOPED_TRACE (song.describe() + ", replay: " + chain::replayCommand (request));

            EXPECT_EQ (figures.latencyChanges, 0u);
            EXPECT_EQ (figures.malformedWords, 0u);
            EXPECT_LE (figures.lockMs.value_or (1e9), c.lockWithinMs);
            EXPECT_GT (figures.unitTicks, 0u);

            for (const auto& fault : figures.faults)
                ADD_FAILURE() << fault;
        }
}

} // namespace
