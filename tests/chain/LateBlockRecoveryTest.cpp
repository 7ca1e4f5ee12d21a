#include <gtest/gtest.h>

#include "SongRun.h"
#include "UnitTicks.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace
{

/** The figures of each quiet song run so far. Cases that differ only in how late the one block is
    share their quiet song, and a song runs the same every time: it is run once. */
class QuietRuns
{
public:
    const chain::SongFigures& of (const chain::Song& quiet)
    {
        for (const auto& [song, figures] : runs)
            if (song == quiet)
                return figures;

        return runs.emplace_back (quiet, chain::runSong (quiet)).second;
    }

private:
    std::deque<std::pair<chain::Song, chain::SongFigures>> runs;
};

struct LateBlock
{
    double sampleRate;
    int blockSize;
    double lateMs;
    double backWithinMs;   // the ticks are back within a slot of their place this soon
};

/** One block late in an otherwise steady song: the driver sends silence while its ring is
    short, and the ticks must come back to their place soon after, without a new search. */
TEST (LateBlockRecovery, TicksReturnToTheirPlaceWithoutASearch)
{
    const LateBlock cases[] = {
        { 48000.0, 256, 2.5, 50.0 }, { 48000.0, 256, 4.0, 50.0 }, { 48000.0, 64, 3.0, 50.0 },
        { 44100.0, 512, 3.5, 50.0 }, { 96000.0, 512, 4.0, 50.0 }, { 44100.0, 128, 2.5, 50.0 },
    };

    QuietRuns quietRuns;

    for (const auto& c : cases)
        for (const std::uint32_t seed : { 3u, 4u })   // one host catches up after a hold-up, the other drops blocks
        {
            const auto songs = chain::makeLateBlockSongs (chain::plainSong (seed, 9.0, c.sampleRate, c.blockSize), 6.0, c.lateMs);
            const auto figures = chain::runSong (songs.late);
            const auto recovery = chain::recoveryAfter (quietRuns.of (songs.quiet), figures, songs.lateDueMs, c.lateMs);
            const auto label = songs.late.describe() + ", one block " + std::to_string (c.lateMs) + " ms late";

            EXPECT_LE (recovery.backWithinMs.value_or (1e9), c.backWithinMs) << label << ", shifted by up to " << recovery.shiftMs << " ms";
            EXPECT_EQ (recovery.searches, 0) << label;
            EXPECT_TRUE (figures.faults.empty()) << label;
        }
}

} // namespace

namespace
{

/** A hold-up of tens of ms, after which the host either catches up with the blocks it missed or
    drops them: the driver makes up the silence it sent without searching anew. */
TEST (HoldUpRecovery, TicksReturnToTheirPlaceWithinASecondWithoutASearch)
{
    const LateBlock cases[] = {
        { 48000.0, 256, 20.0, 1000.0 }, { 48000.0, 256, 100.0, 1000.0 }, { 48000.0, 1024, 100.0, 1000.0 },
    };

    QuietRuns quietRuns;

    for (const auto& c : cases)
        for (const std::uint32_t seed : { 3u, 4u, 6u })   // 4 and 6 catch up after a hold-up, 3 drops blocks
        {
            const auto songs = chain::makeLateBlockSongs (chain::plainSong (seed, 9.0, c.sampleRate, c.blockSize), 6.0, c.lateMs);
            const auto figures = chain::runSong (songs.late);
            const auto recovery = chain::recoveryAfter (quietRuns.of (songs.quiet), figures, songs.lateDueMs, c.lateMs);
            const auto label = songs.late.describe() + ", held up " + std::to_string (c.lateMs) + " ms";

            EXPECT_LE (recovery.backWithinMs.value_or (1e9), c.backWithinMs) << label << ", shifted by up to " << recovery.shiftMs << " ms";
            EXPECT_EQ (recovery.searches, 0) << label;
            EXPECT_TRUE (figures.faults.empty()) << label;
        }
}

} // namespace

namespace
{

/** A host 196 ppm slow, whose ring runs dry now and then on its own. The song without the hold-up
    ran dry 112 ms after the hold-up began and kept 8 words of that frame's silence, moving its
    ticks on by 8 slots, while the held-up song, still making up its own silence then, brought its
    ticks back where both songs had them before: for good 8 slots from the other song's, they were
    counted as never back. */
TEST (HoldUpRecovery, TicksReturnToThePlaceTheQuietSongLeftOnItsOwn)
{
    const auto songs = chain::makeLateBlockSongs (chain::plainSong (8, 9.0, 96000.0, 256), 6.0, 100.0);
    ASSERT_EQ (songs.late.afterHoldUp, chain::AfterHoldUp::catchUp);
    const auto figures = chain::runSong (songs.late);
    const auto recovery = chain::recoveryAfter (chain::runSong (songs.quiet), figures, songs.lateDueMs, 100.0);
    const auto label = songs.late.describe() + ", held up 100 ms";

    EXPECT_LE (recovery.backWithinMs.value_or (1e9), 1000.0) << label << ", shifted by up to " << recovery.shiftMs << " ms";
    EXPECT_EQ (recovery.searches, 0) << label;
    EXPECT_TRUE (figures.faults.empty()) << label;
}

} // namespace

namespace
{

struct DroppingHost
{
    double sampleRate;
    double lateMs;
    std::uint32_t seed;   // a host that drops blocks, and whose blocks fall where a count of frames misses one
};

/** At blocks of 64 samples the time a dropping host's hold-up took, counted in frames, is often a
    block off the blocks it dropped: its ticks came back a block early or late, for good. */
TEST (HoldUpRecovery, ADroppingHostsTicksAtSmallBlocksReturnToTheirPlace)
{
    const DroppingHost cases[] = {
        { 48000.0, 20.0, 1 }, { 48000.0, 20.0, 3 }, { 96000.0, 20.0, 2 },
        { 48000.0, 100.0, 2 }, { 96000.0, 100.0, 1 }, { 44100.0, 100.0, 5 },
    };

    for (const auto& c : cases)
    {
        const auto songs = chain::makeLateBlockSongs (chain::plainSong (c.seed, 9.0, c.sampleRate, 64), 6.0, c.lateMs);
        ASSERT_EQ (songs.late.afterHoldUp, chain::AfterHoldUp::dropout);
        const auto figures = chain::runSong (songs.late);
        const auto recovery = chain::recoveryAfter (chain::runSong (songs.quiet), figures, songs.lateDueMs, c.lateMs);
        const auto label = songs.late.describe() + ", held up " + std::to_string (c.lateMs) + " ms";

        EXPECT_LE (recovery.backWithinMs.value_or (1e9), 1000.0) << label << ", shifted by up to " << recovery.shiftMs << " ms";
        EXPECT_EQ (recovery.searches, 0) << label;
        EXPECT_TRUE (figures.faults.empty()) << label;
    }
}

} // namespace

namespace
{

/** Median offset of the ticks the host's audio had between two times (ms). */
double medianOffsetMs (const chain::SongFigures& figures, double fromMs, double toMs)
{
    std::vector<double> offsets;
    for (const auto& [dueMs, offsetMs] : figures.timeline)
        if (dueMs >= fromMs && dueMs < toMs)
            offsets.push_back (offsetMs);
    if (offsets.empty())
        return 1e9;
    std::nth_element (offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t> (offsets.size() / 2), offsets.end());
    return offsets[offsets.size() / 2];
}

/** A host whose clock runs 200 ppm fast or slow drops the blocks a hold-up cost it: the silence it
    never makes up is no drift, and the driver goes on following its clock. Unfollowed, the fast
    host's ticks would come 3 ms later by the song's end. */
TEST (HoldUpRecovery, ADroppingHostsClockIsStillFollowedAfterwards)
{
    for (const double ppm : { 200.0, -200.0 })
    {
        auto song = chain::makeLateBlockSongs (chain::plainSong (3, 20.0, 48000.0, 256), 3.0, 100.0).late;
        song.driftPpm = ppm;
        ASSERT_EQ (song.afterHoldUp, chain::AfterHoldUp::dropout);
        const auto figures = chain::runSong (song);
        const auto label = song.describe() + ", held up 100 ms";

        EXPECT_TRUE (figures.searchStartsMs.empty()) << label << ", first search at " << figures.searchStartsMs.front() << " ms";
        EXPECT_NEAR (medianOffsetMs (figures, 14000.0, 19000.0), medianOffsetMs (figures, 1500.0, 2900.0), 1.0) << label;
        EXPECT_TRUE (figures.faults.empty()) << label;
    }
}

} // namespace

namespace
{

/** Two songs' ticks every 10 ms over the measured 2 s, the disturbed one's shifted as given. */
std::pair<chain::SongFigures, chain::SongFigures> ticksShiftedBy (double sampleRate, double shiftMs)
{
    chain::SongFigures quiet, disturbed;
    quiet.wordStepMs = disturbed.wordStepMs = chain::wordStepMs (chain::unitSlotsPerMs (sampleRate));
    for (double due = 0.0; due < 2000.0; due += 10.0)
    {
        quiet.timeline.emplace_back (due, 20.0);
        disturbed.timeline.emplace_back (due, 20.0 + shiftMs);
    }
    return { quiet, disturbed };
}

} // namespace

/** A slot is one word of the stream: a tick one word from its place is in place wherever that word
    falls, also across the end of a 44-word packet, which the bus clock times 1.1 slots apart. */
TEST (RecoveryMeasure, ATickOneWordAwayIsInPlace)
{
    const struct { double sampleRate; double shiftMs; bool inPlace; } cases[] = {
        { 44100.0, 1.0 / 44.1, true }, { 44100.0, 1.0 - 43.0 / 44.1, true }, { 44100.0, 2.0 / 44.1, false },
        { 48000.0, 1.0 / 48.0, true }, { 48000.0, 1.1 / 48.0, false },
    };

    for (const auto& c : cases)
    {
        const auto [quiet, disturbed] = ticksShiftedBy (c.sampleRate, c.shiftMs);
        const auto recovery = chain::recoveryAfter (quiet, disturbed, 0.0, 3.0);
        EXPECT_EQ (recovery.backWithinMs.has_value(), c.inPlace) << c.sampleRate << " Hz, shifted by " << c.shiftMs << " ms";
    }
}

/** The quiet song's ring runs dry on its own at 500 ms, while the late song still makes up its
    silence, and keeps 8 words of it: from there the late song's ticks are in place where the quiet
    song has them, or 8 slots earlier, where it had them before, and nowhere else. A re-alignment of
    the quiet song before the block was late, which the late song shares, leaves no such choice. */
TEST (RecoveryMeasure, TheQuietSongsOwnRealignmentLeavesItsPlaceBeforeValidToo)
{
    const double word = 1.0 / 48.0;
    const struct { const char* name; double realignedAtMs; double lateSongWords; bool back; } cases[] = {
        { "AtThePlaceBeforeIt", 500.0, 0.0, true },
        { "AtThePlaceAfterIt", 500.0, 8.0, true },
        { "Elsewhere", 500.0, 2.0, false },
        { "BeforeTheLateBlock", -100.0, 0.0, false },
    };

    for (const auto& c : cases)
    {
        chain::SongFigures quiet, disturbed;
        quiet.wordStepMs = disturbed.wordStepMs = chain::wordStepMs (48.0);
        const auto settledMs = c.realignedAtMs + 10.0;
        quiet.realignments.push_back ({ c.realignedAtMs, settledMs, 8.0 * word });
        for (double due = -200.0; due < 2000.0; due += 5.0)
        {
            const auto quietOffset = 20.0 + (due >= settledMs ? 8.0 * word : 0.0);
            quiet.timeline.emplace_back (due, due >= c.realignedAtMs && due < settledMs ? quietOffset + 0.5 : quietOffset);
            disturbed.timeline.emplace_back (due, due < 0.0 ? quietOffset : due < 520.0 ? 25.0 : 20.0 + c.lateSongWords * word);
        }

        const auto recovery = chain::recoveryAfter (quiet, disturbed, 0.0, 100.0);
        EXPECT_EQ (recovery.backWithinMs, c.back ? std::optional (520.0) : std::nullopt) << c.name;
    }
}
