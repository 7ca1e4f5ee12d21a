// The frame scheduler's block-size episodes (hosts 3 and 7) and the host-5 re-alignment after the
// transport starts, driven frame by frame on a device context of their own.

#include "SchedulerBed.h"

#include "WordWatch.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr ULONG hostThree = 3;              // has no name: never sent by the plug-in, still served
constexpr auto hostReaper = static_cast<ULONG> (DeviceHostCode::reaper);
constexpr auto hostCubase = static_cast<ULONG> (DeviceHostCode::cubase);
constexpr ULONG hostOther = 0;               // any other host

// --- Block-size requests ----------------------------------------------------------------------

struct RequestCase
{
    const char* name;
    ULONG hostCode;
    ULONG requestId;
    ULONG ackBefore;
    bool resyncing;
    bool expectEpisode;
    ULONG expectedStatus;
    ULONG expectedAck;
};

class BlockSizeRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P (BlockSizeRequestTest, StartsAnEpisodeOnlyForHostsThreeAndSevenOutsideAResync)
{
    const auto& param = GetParam();
    SchedulerBed bed (param.hostCode);
    bed.write (400);
    bed.block->blockSizeRequestAck = param.ackBefore;
    if (param.resyncing)
        InterlockedExchange (&bed.context->resyncFlag, 1);
    bed.request (param.requestId);

    bed.frame();

    EXPECT_EQ (bed.tracking()->episode.active != 0, param.expectEpisode);
    EXPECT_EQ (bed.block->syncStatus, param.expectedStatus);
    EXPECT_EQ (bed.block->blockSizeRequestAck, param.expectedAck);
    if (param.expectEpisode)
    {
        EXPECT_EQ (bed.tracking()->episode.requestId, param.requestId);
        EXPECT_EQ (bed.tracking()->episode.targetFill, 256u);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BlockSizeRequestTest,
    ::testing::Values (RequestCase { "HostThreeStarts", hostThree, 5, 4, false, true, SYNC_STATUS_EPISODE_STARTED, 5 },
                       RequestCase { "HostSevenStarts", hostReaper, 9, 0, false, true, SYNC_STATUS_EPISODE_STARTED, 9 },
                       RequestCase { "HostFiveIgnoresIt", hostCubase, 5, 4, false, false, 0, 4 },
                       RequestCase { "OtherHostIgnoresIt", 0, 5, 4, false, false, 0, 4 },
                       RequestCase { "AlreadyAcknowledged", hostThree, 5, 5, false, false, 0, 5 },
                       RequestCase { "ZeroIsNoRequest", hostReaper, 0, 4, false, false, 0, 4 },
                       RequestCase { "WhileResyncingOnlyAcknowledges", hostThree, 6, 5, true, false,
                                     SYNC_STATUS_TRACKING_RESET, 6 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (BlockSizeEpisodeTest, ASecondRequestDuringAnEpisodeFallsBackToASearch)
{
    SchedulerBed bed (hostReaper);
    bed.write (400);
    bed.request (1);
    bed.frame();
    ASSERT_TRUE (bed.tracking()->episode.active);

    bed.request (2);
    bed.frame();
    EXPECT_TRUE (bed.tracking()->episode.active);
    EXPECT_TRUE (bed.tracking()->episode.fallback);
    EXPECT_TRUE (bed.tracking()->episode.searchStarted);
    EXPECT_EQ (bed.block->syncStatus, SYNC_STATUS_FALLBACK_SEARCH);
    EXPECT_EQ (bed.block->blockSizeRequestAck, 2u);
}

TEST (BlockSizeEpisodeTest, ATargetFillChangeEndsTheEpisodeWithAReset)
{
    SchedulerBed bed (hostThree);
    bed.write (400);
    bed.request (1);
    bed.frame();
    ASSERT_TRUE (bed.tracking()->episode.active);

    bed.block->targetFill = 512;
    bed.frame();
    EXPECT_FALSE (bed.tracking()->episode.active);
    EXPECT_TRUE (bed.resyncing());
    EXPECT_EQ (bed.block->syncStatus, SYNC_STATUS_TRACKING_RESET);
}

struct EchoCase
{
    const char* name;
    ULONG offset;
    ULONG silenceBefore;       // silence sent before the request, owed on top of the offset
    bool expectFallback;
    LONG expectedRemaining;    // after the first frame skipped what the ring's 952 spare words allow
};

class EpisodeEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P (EpisodeEchoTest, TakesTheEchoedOffsetWithTheSilenceOrFallsBack)
{
    const auto& param = GetParam();
    SchedulerBed bed (hostThree);
    bed.write (1000, 1000);     // silence only: every word may be skipped
    bed.tracking()->silenceWords = param.silenceBefore;
    bed.request (3);
    bed.echo (3, param.offset);

    bed.frame();   // starts the episode and takes the echo in the same frame

    const auto& episode = bed.tracking()->episode;
    EXPECT_EQ (episode.fallback != 0, param.expectFallback);
    if (param.expectFallback)
    {
        EXPECT_TRUE (episode.searchStarted);
        EXPECT_EQ (bed.block->syncStatus, SYNC_STATUS_FALLBACK_SEARCH);
        return;
    }
    EXPECT_TRUE (episode.offsetTaken);
    EXPECT_EQ (episode.offset, static_cast<LONG> (param.offset));
    EXPECT_EQ (bed.tracking()->silenceWords, 0u);
    EXPECT_EQ (episode.remaining, param.expectedRemaining);
    EXPECT_EQ (bed.block->syncStatus, SYNC_STATUS_EPISODE_STARTED);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EpisodeEchoTest,
    ::testing::Values (EchoCase { "OffsetAlone", 100, 0, false, 0 },
                       EchoCase { "OffsetWithSilenceOwed", 100, 200, false, 0 },
                       EchoCase { "LargestOffsetTakesFramesToSkip", 8191, 0, false, -8191 + 952 },
                       EchoCase { "OffsetPastTheRingFallsBack", 8192, 0, true, 0 },
                       EchoCase { "OffsetAndSilencePastTheRingFallBack", 8000, 200, true, 0 },
                       EchoCase { "SilenceAtTheLimitFallsBack", 0, 8192, true, 0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (BlockSizeEpisodeTest, TheOffsetSkipsOnlyLeadingEmptyWords)
{
    SchedulerBed bed (hostReaper);
    bed.write (300, 20);        // 20 empty words, then the plug-in's words
    bed.request (4);
    bed.echo (4, 100);

    const auto decision = bed.frame();

    // 48 nominal words plus the 20 empty ones; the words behind them are not skipped.
    EXPECT_EQ (decision.takeWords, 68u);
    EXPECT_TRUE (decision.alignedCopy);
    EXPECT_EQ (bed.tracking()->episode.remaining, -80);
}

TEST (BlockSizeEpisodeTest, MoreThanAThousandFramesFallBackToASearch)
{
    SchedulerBed bed (hostThree);
    bed.write (200);
    bed.request (1);
    bed.frame();                               // the episode's first frame
    for (int frame = 1; frame < 1000; ++frame)
    {
        bed.frame();                           // no block ever arrives
        ASSERT_FALSE (bed.tracking()->episode.fallback) << frame;
    }
    bed.frame();
    EXPECT_TRUE (bed.tracking()->episode.fallback);
    EXPECT_TRUE (bed.tracking()->episode.searchStarted);
    EXPECT_EQ (bed.block->syncStatus, SYNC_STATUS_FALLBACK_SEARCH);
}

// --- Host 5: re-alignment when the transport starts -----------------------------------------------

enum class Outcome
{
    aligned,      // re-aligned on silence: syncStatus 1, nothing reset
    reset,        // failed: host 5 never searches, the tracking is reset
    search        // an ordinary underrun: a latency search starts
};

struct RealignCase
{
    const char* name;
    bool transportRunning;
    ULONG framesRunningBefore;    // frames the transport already ran, the ring holding silence
    ULONG used;
    bool nonEmptyWord;            // the later half of the ring's words are the plug-in's
    Outcome expected;
};

class CodeFiveRealignTest : public ::testing::TestWithParam<RealignCase> {};

TEST_P (CodeFiveRealignTest, RealignsOnlyOnSilenceAndWithinTheGate)
{
    const auto& param = GetParam();
    SchedulerBed bed (hostCubase);

    if (param.framesRunningBefore > 0)
    {
        bed.block->transportRunning = 1;
        for (ULONG i = 0; i < param.framesRunningBefore; ++i)
        {
            bed.write (48, 48);               // a word of the plug-in's here would close the gate
            bed.frame();
        }
    }
    bed.block->transportRunning = param.transportRunning ? 1 : 0;
    bed.write (param.used, param.nonEmptyWord ? param.used / 2 : param.used);
    bed.block->syncStatus = 0;

    const auto decision = bed.frame();

    EXPECT_EQ (bed.resyncing(), param.expected == Outcome::reset);
    EXPECT_EQ (bed.tracking()->codeFiveRecord.attempts > 0, param.expected == Outcome::aligned);
    EXPECT_EQ (bed.tracking()->searchFrames > 0, param.expected == Outcome::search);
    EXPECT_EQ (bed.block->syncStatus, param.expected == Outcome::aligned ? SYNC_STATUS_EPISODE_STARTED
                                      : (param.expected == Outcome::reset ? SYNC_STATUS_TRACKING_RESET : 0u));
    EXPECT_EQ (decision.ringStart, -1) << "fewer words than a frame are never sent partly";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, CodeFiveRealignTest,
    ::testing::Values (RealignCase { "StoppedWithSilence", false, 0, 40, false, Outcome::aligned },
                       RealignCase { "EmptyRingStopped", false, 0, 0, false, Outcome::aligned },
                       RealignCase { "StoppedWithAWordFails", false, 0, 40, true, Outcome::reset },
                       RealignCase { "JustStartedWithSilence", true, 0, 40, false, Outcome::aligned },
                       RealignCase { "LastFrameOfTheGate", true, 63, 40, false, Outcome::aligned },
                       RealignCase { "AfterTheGateAnUnderrunSearches", true, 64, 40, false, Outcome::search },
                       RealignCase { "WithinTheGateAWordFails", true, 10, 40, true, Outcome::reset }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (CodeFiveRealignTest, TheGateClosesOnTheFirstWordOfThePlugIn)
{
    SchedulerBed bed (hostCubase);
    bed.block->transportRunning = 1;
    bed.write (48, 0);                         // the plug-in's words right at the start
    bed.frame();
    EXPECT_EQ (bed.tracking()->codeFiveRecord.gateCountdown, 0u);

    bed.write (40, 40);                        // a later dry ring is an underrun, not a re-alignment
    bed.frame();
    EXPECT_EQ (bed.tracking()->codeFiveRecord.attempts, 0u);
    EXPECT_GT (bed.tracking()->searchFrames, 0u);
}

// The plug-in may write a slot again as soon as the frame has claimed it: the gate goes by the words
// the frame sends, not by what their slots hold by then.
TEST (CodeFiveRealignTest, TheGateGoesByTheWordsSentNotByTheirSlotsWrittenAgain)
{
    SchedulerBed bed (hostCubase);
    bed.block->transportRunning = 1;
    bed.write (4 * 48, 4 * 48);
    ULONG released = bed.block->readIndex;
    kmdf::WordWatch refill (&bed.block->readIndex, nullptr, [&bed, &released] {
        for (; released != bed.block->readIndex; released = (released + 1) & SHARED_RING_MASK)
            bed.block->ring[released] = SYNC_WORD_FILLER;
    });

    const auto decision = bed.frame();

    ASSERT_NE (decision.ringStart, -1);
    EXPECT_EQ (bed.tracking()->codeFiveRecord.gateCountdown, 64u) << "silence was sent: the gate stays open";
}

TEST (CodeFiveRealignTest, SkipsTheSilenceSentAndCompletes)
{
    SchedulerBed bed (hostCubase);
    bed.write (40, 40);
    bed.frame();   // nothing to send: the 48 slots of silence are owed
    ASSERT_EQ (bed.tracking()->codeFiveRecord.pendingSkip, 48);

    bed.write (160, 8);   // the ring now holds 48 empty words, then the plug-in's
    const auto decision = bed.frame();

    EXPECT_EQ (decision.takeWords, 96u);          // the frame's 48 words behind the 48 skipped
    EXPECT_EQ (bed.tracking()->codeFiveRecord.pendingSkip, 0);
    EXPECT_EQ (bed.tracking()->codeFiveRecord.attempts, 0u);
    EXPECT_EQ (bed.block->syncStatus, SYNC_STATUS_COMPLETED);
    EXPECT_FALSE (bed.resyncing());
}

TEST (CodeFiveRealignTest, GivesUpAfterSixtyFourFramesWithAReset)
{
    SchedulerBed bed (hostCubase);
    for (int frame = 0; frame < 64; ++frame)
    {
        bed.write (1, 1);
        bed.frame();
        ASSERT_FALSE (bed.resyncing()) << frame;
    }
    bed.frame();
    EXPECT_TRUE (bed.resyncing());
    EXPECT_EQ (bed.tracking()->searchFrames, 0u);
}

}

// --- Other hosts: re-alignment after an underrun while playing --------------------------------------

TEST (UnderrunRealignTest, SqueezesTheSilenceSentOutOfTheEmptyWordsAmongThePlugInsWords)
{
    SchedulerBed bed (hostOther);
    bed.write (40, 20);    // a block came late: less than a frame left, a word of the plug-in's among it
    auto decision = bed.frame();
    EXPECT_EQ (decision.ringStart, -1) << "fewer words than a frame are never sent partly";
    ASSERT_EQ (bed.tracking()->otherRecord.pendingSkip, 48);

    bed.write (256, 10);   // the late block arrives with the next: the host catches up
    bed.write (256);
    decision = bed.frame();
    EXPECT_EQ (decision.takeWords, 77u) << "30 empty words among the next 96: 29 squeezed out, one kept for a drift step";
    EXPECT_FALSE (decision.alignedCopy);
    EXPECT_EQ (bed.packet[0], SYNC_WORD_FILLER) << "the empty words ahead go first";
    EXPECT_EQ (bed.packet[20], SYNC_WORD_EMPTY) << "the words keep their order, only empty ones are gone";
    EXPECT_EQ (bed.tracking()->otherRecord.pendingSkip, 19);

    decision = bed.frame();
    EXPECT_EQ (decision.takeWords, 48u) << "nothing but the plug-in's words ahead: none skipped";
    EXPECT_EQ (bed.tracking()->otherRecord.pendingSkip, 19);
    EXPECT_EQ (bed.tracking()->searchFrames, 0u) << "no new search";
    EXPECT_FALSE (bed.resyncing());
}

/** The host's writes stop for `heldFrames` frames, then come back with `blocksWritten` blocks of
    256 words, each with a word of the plug-in's every 16 slots. */
struct HoldUpCase
{
    const char* name;
    ULONG heldFrames;
    ULONG blocksWritten;
    bool dryAgain;                 // the ring then runs dry before the next block
    LONG minPending, maxPending;   // silence still owed after the words came back
    bool expectedRealigning;
};

class HoldUpRealignTest : public ::testing::TestWithParam<HoldUpCase> {};

TEST_P (HoldUpRealignTest, OwesTheSilenceOnlyToAHostThatCaughtUp)
{
    const auto& param = GetParam();
    SchedulerBed bed (hostOther);
    const auto writeBlock = [&bed]
    {
        for (int word = 0; word < 16; ++word)
            bed.write (16, 15);
    };

    writeBlock();
    for (int frame = 0; frame < 5; ++frame)
        bed.frame();                                // the ring runs down to 16 words
    for (ULONG frame = 0; frame < param.heldFrames; ++frame)
        EXPECT_EQ (bed.frame().ringStart, -1);
    EXPECT_EQ (bed.tracking()->otherRecord.pendingSkip, static_cast<LONG> (48 * param.heldFrames));

    for (ULONG block = 0; block < param.blocksWritten; ++block)
        writeBlock();
    bed.frame();
    if (param.dryAgain)
        while (bed.used() >= 48)
            bed.frame();
    const auto pending = bed.tracking()->otherRecord.pendingSkip;
    bed.frame();

    EXPECT_GE (pending, param.minPending);
    EXPECT_LE (pending, param.maxPending);
    EXPECT_EQ (bed.tracking()->otherRecord.attempts != 0, param.expectedRealigning);
    EXPECT_EQ (bed.tracking()->searchFrames, 0u) << "no new search";
    EXPECT_FALSE (bed.resyncing());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, HoldUpRealignTest,
    ::testing::Values (HoldUpCase { "CaughtUpOwesTheSilence", 20, 5, false, 960 - 48, 960, true },
                       // three blocks: more than come within a frame, though a block's time is unaccounted for
                       HoldUpCase { "CaughtUpWithFewBlocksOwesTheSilence", 17, 3, false, 816 - 48, 816, true },
                       HoldUpCase { "DroppedBlocksAreNotOwed", 20, 1, false, 0, 960 - 3 * 256, true },
                       HoldUpCase { "LongerThanSixtyFourFramesStillRealigns", 100, 20, false, 4800 - 48, 4800, true },
                       HoldUpCase { "RunningDryAgainEndsIt", 20, 1, true, 0, 960, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
TEST (HoldUpRealignTest, WordsBackEarlierThanTheDroppedBlocksWaitForTheirPlace)
{
    // Two blocks, then the host holds up: the ring runs dry and five frames of silence go out. Its
    // next block comes a block later than that (it dropped one): the words are early and wait.
    SchedulerBed bed (hostOther);
    bed.write (256, 0, SYNC_WORD_EMPTY);
    bed.frame();
    bed.write (256, 0, SYNC_WORD_EMPTY);
    while (bed.used() >= 48)
        bed.frame();
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_EQ (bed.frame().ringStart, -1);
    ASSERT_EQ (bed.tracking()->otherRecord.pendingSkip, 240);

    bed.write (256, 0, SYNC_WORD_EMPTY);
    auto decision = bed.frame();
    EXPECT_EQ (decision.takeWords, 32u) << "a block is 256 words: 240 of silence put them 16 slots early";
    EXPECT_EQ (bed.tracking()->otherRecord.pendingSkip, 0);
    EXPECT_EQ (bed.tracking()->otherRecord.attempts, 0u) << "in place: the re-alignment ends";

    decision = bed.frame();
    EXPECT_EQ (decision.takeWords, 48u);
    EXPECT_EQ (bed.tracking()->searchFrames, 0u) << "no new search";
    EXPECT_FALSE (bed.resyncing());
}

/**
    A host writing `blockWords`-word blocks on their grid against the 48-word frames, the first due
    `phaseFrames` in; every third block comes 0.6 frames late, the others 0.1. Block `heldBlock`
    comes `heldFrames` late, and the host drops every block due meanwhile (its play head jumps
    ahead). Returns the fill at each frame's start.
*/
std::vector<ULONG> fillsOfADroppingHost (ULONG blockWords, double phaseFrames, int heldBlock, double heldFrames, int frames)
{
    SchedulerBed bed (hostOther, blockWords);
    const double blockFrames = blockWords / 48.0;
    const auto dueOf = [&] (int block) { return phaseFrames + block * blockFrames; };
    const double heldUntil = dueOf (heldBlock) + heldFrames;
    std::vector<ULONG> fills;
    int next = 0;

    bed.write (144, 144);   // the plug-in's write-ahead: three frames of fill before its first block
    for (int frame = 0; frame < frames; ++frame)
    {
        for (;; ++next)
        {
            const bool dropped = heldFrames > 0.0 && next > heldBlock && dueOf (next) < heldUntil;
            const double delivery = next == heldBlock ? heldUntil : dueOf (next) + (next % 3 == 0 ? 0.6 : 0.1);
            if (dropped)
                continue;
            if (delivery > frame)
                break;
            for (ULONG word = 0; word < blockWords; word += 16)
                bed.write (16, 15);
        }
        fills.push_back (bed.used());
        bed.frame();
        EXPECT_FALSE (bed.resyncing()) << frame;
    }
    EXPECT_EQ (bed.tracking()->searchFrames, 0u) << "no new search";
    return fills;
}

struct DroppedBlocksCase
{
    ULONG blockWords;
    double phaseFrames;
    double heldFrames;
};

class DroppedBlocksTest : public ::testing::TestWithParam<DroppedBlocksCase> {};

/** The time between a dropping host's writes, counted in frames, can miss a short block; the
    silence owed is then a block off, and every later tick with it. */
TEST_P (DroppedBlocksTest, TheFillAfterwardsIsTheFillOfTheHostThatWasNeverHeldUp)
{
    const auto& param = GetParam();
    constexpr int heldBlock = 150;
    constexpr int frames = 400;
    const auto quiet = fillsOfADroppingHost (param.blockWords, param.phaseFrames, heldBlock, 0.0, frames);
    const auto held = fillsOfADroppingHost (param.blockWords, param.phaseFrames, heldBlock, param.heldFrames, frames);
    const auto back = static_cast<std::size_t> (heldBlock * param.blockWords / 48.0 + param.heldFrames + 30.0);

    for (auto frame = back; frame < quiet.size(); ++frame)
        ASSERT_EQ (static_cast<LONG> (held[frame]) - static_cast<LONG> (quiet[frame]), 0) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DroppedBlocksTest,
    ::testing::Values (DroppedBlocksCase { 64, 0.05, 20.0 }, DroppedBlocksCase { 64, 0.3, 20.0 },
                       DroppedBlocksCase { 64, 0.55, 20.0 }, DroppedBlocksCase { 64, 0.8, 20.0 },
                       DroppedBlocksCase { 64, 1.1, 20.0 }, DroppedBlocksCase { 64, 0.3, 100.0 },
                       DroppedBlocksCase { 64, 0.8, 100.0 }, DroppedBlocksCase { 32, 0.1, 20.0 },
                       DroppedBlocksCase { 32, 0.4, 20.0 }, DroppedBlocksCase { 32, 0.4, 100.0 },
                       DroppedBlocksCase { 128, 0.3, 20.0 }, DroppedBlocksCase { 128, 1.7, 20.0 }),
    [] (const auto& testCase)
    {
        const auto& c = testCase.param;
        return std::to_string (c.blockWords) + "Words_Phase" + std::to_string (static_cast<int> (c.phaseFrames * 100))
             + "_Held" + std::to_string (static_cast<int> (c.heldFrames));
    });

// --- Drift after a re-alignment ---------------------------------------------------------------------

/**
    A host writing 256-word blocks on a clock `ppm` faster than the USB frames. After 2000 frames it
    is held up for 30 frames; then it either catches up (writes the missed blocks at once) or drops
    them (its timeline jumps ahead, only the next block arrives). For the following 30000 frames it
    runs `ppm` fast: the drift tracker has to take words away to keep the fill where it was.
*/
struct DriftAfterHoldUpCase
{
    const char* name;
    double ppm;
    bool catchesUp;
};

class DriftAfterHoldUpTest : public ::testing::TestWithParam<DriftAfterHoldUpCase> {};

TEST_P (DriftAfterHoldUpTest, KeepsFollowingTheHostsClock)
{
    const auto& param = GetParam();
    SchedulerBed bed (hostOther);
    double hostWords = 0.0;          // where the host's timeline stands, in words
    ULONG64 timelineWords = 0;       // words its blocks covered, written or dropped
    int steps = 0;
    ULONG highestFill = 0;
    const auto writeDue = [&]
    {
        while (static_cast<double> (timelineWords) < hostWords + 144.0)
        {
            for (int word = 0; word < 16; ++word)
                bed.write (16, 15);
            timelineWords += 256;
        }
    };

    for (int frame = 0; frame < 2000; ++frame)
    {
        hostWords += 48.0;
        writeDue();
        bed.frame();
    }
    for (int frame = 0; frame < 30; ++frame)
    {
        hostWords += 48.0;
        bed.frame();
    }
    if (! param.catchesUp)
        while (static_cast<double> (timelineWords) + 256.0 < hostWords)
            timelineWords += 256;    // the play head jumped: those blocks never come
    for (int frame = 0; frame < 30000; ++frame)
    {
        hostWords += 48.0 * (1.0 + param.ppm * 1e-6);
        writeDue();
        const auto decision = bed.frame();
        steps += decision.driftStep;
        if (frame >= 2000)
            highestFill = std::max (highestFill, bed.used());
        ASSERT_FALSE (bed.resyncing()) << frame;
    }

    const double drift = 30000 * 48.0 * param.ppm * 1e-6;
    EXPECT_EQ (bed.tracking()->searchFrames, 0u) << "no new search";
    EXPECT_NEAR (steps, -drift, 96.0) << "a step for each word the host's clock gained or lost, less the settled band's width";
    EXPECT_LT (highestFill, 256u + 144u + 64u) << "the fill stays where it was";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DriftAfterHoldUpTest,
    ::testing::Values (DriftAfterHoldUpCase { "FastHostThatCaughtUp", 300.0, true },
                       DriftAfterHoldUpCase { "FastHostThatDroppedBlocks", 300.0, false },
                       DriftAfterHoldUpCase { "SlowHostThatCaughtUp", -300.0, true },
                       DriftAfterHoldUpCase { "SlowHostThatDroppedBlocks", -300.0, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

/**
    A host 300 ppm fast writes 256-word blocks far enough ahead that the fill stays above the band:
    the drift tracker gathers evaluations that agree, then plans its steps. Shortly before that plan,
    the host is held up for `heldFrames` frames and then catches up or drops the blocks it missed.
    The re-alignment hands back the silence it sent, so the tracker should plan as it would have
    without the hold-up, only as much later as the hold-up lasted, and the same steps.
*/
struct PlanAfterHoldUpCase
{
    const char* name;
    int heldFrames;
    bool catchesUp;
};

class PlanAfterHoldUpTest : public ::testing::TestWithParam<PlanAfterHoldUpCase> {};

struct PlanStart
{
    int frame = -1;
    ULONG steps = 0;
};

/** Runs the host until the tracker starts stepping; a hold-up of heldFrames from holdUpAt. */
static PlanStart runUntilThePlan (int holdUpAt, int heldFrames, bool catchesUp)
{
    SchedulerBed bed (hostOther);
    double hostWords = 0.0;
    ULONG64 timelineWords = 0;
    for (int frame = 0; frame < 6000; ++frame)
    {
        hostWords += 48.0 * (1.0 + 300e-6);
        const bool held = frame >= holdUpAt && frame < holdUpAt + heldFrames;
        if (! held && ! catchesUp && frame == holdUpAt + heldFrames)
            while (static_cast<double> (timelineWords) + 256.0 < hostWords)
                timelineWords += 256;   // the play head jumped: those blocks never come
        while (! held && static_cast<double> (timelineWords) < hostWords + 160.0)
        {
            for (int word = 0; word < 16; ++word)
                bed.write (16, 15);
            timelineWords += 256;
        }
        bed.frame();
        const auto& tracker = bed.tracking()->driftTracker;
        if (tracker.state == DriftStepping)
            return { frame, tracker.stepsLeft };
        if (bed.resyncing() || bed.tracking()->searchFrames != 0)
            return {};
    }
    return {};
}

TEST_P (PlanAfterHoldUpTest, KeepsTheEvaluationsGatheredBeforeIt)
{
    const auto& param = GetParam();
    const auto quiet = runUntilThePlan (1 << 30, 0, true);
    ASSERT_GE (quiet.frame, 768) << "evaluations agree over 768 frames at least";

    const auto held = runUntilThePlan (quiet.frame - 20, param.heldFrames, param.catchesUp);
    ASSERT_GE (held.frame, 0) << "no plan, or a new search";
    EXPECT_LE (held.frame, quiet.frame + param.heldFrames + 12) << "planned " << held.frame - quiet.frame << " frames later";
    EXPECT_NEAR (held.steps, quiet.steps, 1u) << "the same plan";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PlanAfterHoldUpTest,
    ::testing::Values (PlanAfterHoldUpCase { "ShortHoldUpCaughtUp", 10, true },
                       PlanAfterHoldUpCase { "HoldUpCaughtUp", 30, true },
                       PlanAfterHoldUpCase { "HoldUpWithDroppedBlocks", 30, false },
                       PlanAfterHoldUpCase { "LongHoldUpCaughtUp", 100, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
