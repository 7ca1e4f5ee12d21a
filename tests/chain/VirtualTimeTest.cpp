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
