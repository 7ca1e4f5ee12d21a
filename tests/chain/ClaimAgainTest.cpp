#include <gtest/gtest.h>

#include "SongRun.h"

namespace
{

struct ClaimCase
{
    double sampleRate;
    int blockSize;
    std::uint32_t seed;
};

/** The unit claimed again while a jittery host plays: the new stream starts as every stream does,
    its first words some frames after the claim, and the ticks due before them cannot come in
    place. Every later tick must, also while the driver searches with the host's ticks in the ring.
    The songs that lost ticks: at the first frames, and where the search skipped words. */
TEST (ClaimAgain, UnderAJitteryHostOnlyTheTicksBeforeTheNewStreamMissTheUnit)
{
    const ClaimCase cases[] = {
        { 48000.0, 128, 2 }, { 48000.0, 128, 3 },  { 48000.0, 128, 29 },
        { 48000.0, 256, 2 }, { 48000.0, 256, 13 }, { 96000.0, 256, 7 },
    };

    for (const auto& c : cases)
    {
        const auto song = chain::makeJitterySong (c.seed, 16.0, c.sampleRate, c.blockSize, 4.0);
        const auto figures = chain::runSong (song);
        const auto replay = ", replay: qtavo_chain_simulation --seed " + std::to_string (c.seed) + " --plain --jittery --rate "
                            + std::to_string (static_cast<int> (c.sampleRate)) + " --block " + std::to_string (c.blockSize);

        EXPECT_TRUE (figures.faults.empty()) << song.describe() << replay << ": " << figures.lost << " ticks lost";
        // 16 packets of silence go 32 frames ahead at a start: the new stream's first tick is as soon.
        EXPECT_LE (figures.claimFirstTickMs.value_or (1e9), 60.0) << song.describe() << replay;
    }
}

} // namespace
