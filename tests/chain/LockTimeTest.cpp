#include <gtest/gtest.h>

#include "SongRun.h"

namespace
{

struct LockCase
{
    double sampleRate;
    int blockSize;
    std::uint32_t seed;
    double lockWithinMs;
};

/** From the stream's start to the driver's lock, with the host's everyday lateness well within
    the driver's fill margin: the songs that locked slowest, or never, over many seeds. */
TEST (LockTime, TheDriverLocksSoonAfterTheStreamStarts)
{
    const LockCase cases[] = {
        { 48000.0, 256, 2, 1500.0 },  { 48000.0, 256, 7, 1500.0 },  { 48000.0, 64, 8, 2000.0 },
        { 48000.0, 32, 18, 2000.0 },  { 96000.0, 64, 10, 2000.0 },  { 44100.0, 1024, 4, 3000.0 },
        { 44100.0, 2048, 1, 3000.0 }, { 44100.0, 2048, 4, 3000.0 }, { 44100.0, 4096, 6, 3000.0 },
        { 48000.0, 4096, 2, 4000.0 },
    };

    for (const auto& c : cases)
    {
        auto request = chain::plainSong (c.seed, 6.0, c.sampleRate, c.blockSize);
        request.lateness.holdUpsPerSecond = 0.0;
        request.lateness.lateBlockChance = 0.0;
        const auto song = chain::makeSong (request);
        const auto figures = chain::runSong (song);

        EXPECT_LE (figures.lockMs.value_or (1e9), c.lockWithinMs) << song.describe() << ", replay: " << chain::replayCommand (request);
        EXPECT_TRUE (figures.faults.empty()) << song.describe();
    }
}

struct JitteryCase
{
    double sampleRate;
    int blockSize;
    std::uint32_t seed;
    bool afterTheClaim;      // or from the stream's start
    double lockWithinMs;
};

/** A host on a loaded machine, on the bus's clock, whose lateness moves every window's lowest fill
    past the band, and whose bus frames are now and then serviced late; the unit is claimed again
    while it plays. The songs that locked slowest: windows that kept missing, references set by a
    late frame that no later write reached, and at 128-word blocks the fill's peaks above the
    overrun limit while the windows still measured. */
TEST (LockTime, UnderAJitteryHostTheDriverLocksSoon)
{
    const JitteryCase cases[] = {
        { 48000.0, 256, 13, true, 3000.0 },  { 48000.0, 256, 2, true, 3300.0 },   { 44100.0, 256, 20, false, 1500.0 },
        { 48000.0, 512, 38, false, 2000.0 }, { 48000.0, 512, 10, false, 2000.0 },  { 48000.0, 128, 2, true, 5000.0 },
        { 96000.0, 256, 6, true, 4500.0 },   { 48000.0, 128, 13, false, 3500.0 },
    };

    for (const auto& c : cases)
    {
        const auto song = chain::makeJitterySong (c.seed, 16.0, c.sampleRate, c.blockSize, 4.0);
        const auto figures = chain::runSong (song);
        const auto lockMs = c.afterTheClaim ? figures.claimLockMs : figures.lockMs;

        EXPECT_LE (lockMs.value_or (1e9), c.lockWithinMs)
            << (c.afterTheClaim ? "after the claim, " : "from the start, ") << song.describe()
            << ", replay: qtavo_chain_simulation --seed " << c.seed << " --plain --jittery --rate " << c.sampleRate
            << " --block " << c.blockSize;
    }
}

} // namespace
