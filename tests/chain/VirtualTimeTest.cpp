#include <gtest/gtest.h>

#include "SongRun.h"

namespace
{

/** Songs of every kind the host model makes, a batch of seeds per test so that they spread over
    the machine's cores. The sanitizer builds run fewer: they look for other faults than the seeds
    do, at several times the cost. */
class SeededSongs : public ::testing::TestWithParam<std::uint32_t>
{
protected:
#if defined (__SANITIZE_THREAD__)
    static constexpr std::uint32_t seedsRun = 1;
#elif defined (__SANITIZE_ADDRESS__)
    static constexpr std::uint32_t seedsRun = 3;
#else
    static constexpr std::uint32_t seedsRun = 10;
#endif
    static constexpr std::uint32_t seedsPerBatch = 10;
};

TEST_P (SeededSongs, EveryTickArrivesOnceInOrderAndTheUnitEndsStopped)
{
    std::uint32_t played = 0;

    for (std::uint32_t i = 0; i < seedsRun; ++i)
    {
        chain::SongRequest request;
        request.seed = GetParam() * seedsPerBatch + i + 1;
        const auto song = chain::makeSong (request);
        const auto figures = chain::runSong (song);
        played += figures.unitTicks > 0 ? 1 : 0;

        std::string faults;
        for (const auto& fault : figures.faults)
            faults += "\n  " + fault;
        EXPECT_TRUE (figures.faults.empty()) << song.describe() << faults << "\n  replay: " << chain::replayCommand (request);
    }

    // Some songs end before the driver has locked (late blocks and hold-ups during its search
    // restart it), and the plug-in holds every start until it has: most must play all the same.
    if (seedsRun == seedsPerBatch)
    {
        EXPECT_GE (played * 2, seedsRun) << "songs the unit heard anything of";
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
        auto song = chain::makeSong (chain::plainSong (7, 8.0, 48000.0, blockSize));
        song.unloadAtEnd = true;

        const auto figures = chain::runSong (song);
        EXPECT_GT (figures.unitTicks, 0u) << blockSize << " samples: the unit played before the stop";
        EXPECT_FALSE (figures.unitRunningAtEnd) << blockSize << " samples";
    }
}

} // namespace
