#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "HostModel.h"
#include "OffsetSpread.h"
#include "SongRun.h"
#include "UnitTicks.h"

namespace
{

/** The unit's clicks against the host's audio of the same beat (its due time and place in the
    block, the reported latency and two blocks of output latency), on the chain's one clock, with
    the host's audio clock and the bus keeping the same time and no block late beyond the driver's
    fill margin. The Parts' latencies put the clicks about 1 ms (44.1 kHz, 512) to 2 ms (48 kHz,
    256) after the audio, by where the driver's search settles the ring: later than that, or
    earlier than the audio, is a fault of the stream or of the comparison. */
struct Setting
{
    double sampleRate;
    int blockSize;
};

class HeardAudioOffset : public ::testing::TestWithParam<Setting> {};

constexpr double latestMs = 2.5;
/** After the lock the drift tracker may still walk the stream by some tens of slots. */
constexpr double settleAfterLockMs = 3000.0;

TEST_P (HeardAudioOffset, TheUnitsClicksKeepOnePlaceJustAfterTheHostsAudio)
{
    const auto slotMs = 1.0 / chain::unitSlotsPerMs (GetParam().sampleRate);

    for (std::uint32_t seed = 1; seed <= 3; ++seed)
    {
        auto request = chain::plainSong (seed, 8.0, GetParam().sampleRate, GetParam().blockSize);
        request.lateness.lateBlockChance = 0.0;
        request.lateness.holdUpsPerSecond = 0.0;
        auto song = chain::makeSong (request);
        song.driftPpm = 0.0;

        const auto figures = chain::runSong (song);
        const auto againstAudio = OffsetSpread::of (figures.offsetsMs);
        const auto context = song.describe() + "\n" + describeOnOneClock (againstAudio, OffsetSpread::of (figures.pathMs));
        std::cout << context;

        ASSERT_TRUE (figures.faults.empty()) << context;
        ASSERT_TRUE (figures.lockMs.has_value()) << context;
        ASSERT_GT (againstAudio.ticks, 1000u) << context;
        EXPECT_GE (againstAudio.median, 0.0) << context;
        EXPECT_LE (againstAudio.median, latestMs) << context;

        std::vector<double> settled;
        for (const auto& [dueMs, offsetMs] : figures.timeline)
            if (dueMs >= *figures.lockMs + settleAfterLockMs)
                settled.push_back (offsetMs);
        ASSERT_FALSE (settled.empty()) << context;
        const auto [earliest, latest] = std::minmax_element (settled.begin(), settled.end());
        EXPECT_LE (*latest - *earliest, 2.0 * slotMs + 1e-9) << context << "settled ticks spread from " << *earliest << " to " << *latest
                                                             << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, HeardAudioOffset, ::testing::Values (Setting { 48000.0, 256 }, Setting { 44100.0, 512 }),
                          [] (const auto& setting) { return std::to_string (static_cast<int> (setting.param.sampleRate)) + "_"
                                                            + std::to_string (setting.param.blockSize); });

} // namespace
