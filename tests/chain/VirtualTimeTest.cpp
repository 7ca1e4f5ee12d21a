#include <gtest/gtest.h>

#include "SongRun.h"

namespace
{

/** Songs of every kind the host model makes, a batch of seeds per test so that they spread over
    the machine's cores. */
class SeededSongs : public ::testing::TestWithParam<std::uint32_t>
{
protected:
    static constexpr std::uint32_t seedsPerBatch = 10;
};

TEST_P (SeededSongs, EveryTickArrivesOnceInOrderAndTheUnitEndsStopped)
{
    for (std::uint32_t i = 0; i < seedsPerBatch; ++i)
    {
        chain::SongRequest request;
        request.seed = GetParam() * seedsPerBatch + i + 1;
        const auto song = chain::makeSong (request);
        const auto figures = chain::runSong (song);

        std::string faults;
        for (const auto& fault : figures.faults)
            faults += "\n  " + fault;
        EXPECT_TRUE (figures.faults.empty()) << song.describe() << faults << "\n  replay: " << chain::replayCommand (request);
        EXPECT_GT (figures.unitTicks, 0u) << song.describe() << "\n  replay: " << chain::replayCommand (request);
    }
}

INSTANTIATE_TEST_SUITE_P (Batches, SeededSongs, ::testing::Range<std::uint32_t> (0, 30));

} // namespace

namespace
{

/** The host stops and exits at once, as a user closing a session does: the stop must reach the
    unit before the stream ends, whatever the block size. */
TEST (StopAtExit, AHostThatStopsAndQuitsAtOnceLeavesTheUnitStopped)
{
    for (const auto blockSize : { 64, 256, 1024, 4096 })
    {
        chain::SongRequest request;
        request.seed = 7;
        request.seconds = 8.0;
        request.sampleRate = 48000.0;
        request.blockSize = blockSize;
        request.eventful = false;
        auto song = chain::makeSong (request);
        song.unloadAtEnd = true;

        const auto figures = chain::runSong (song);
        EXPECT_GT (figures.unitTicks, 0u) << blockSize << " samples: the unit played before the stop";
        EXPECT_FALSE (figures.unitRunningAtEnd) << blockSize << " samples";
    }
}

} // namespace
