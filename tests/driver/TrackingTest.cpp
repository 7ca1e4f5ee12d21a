// The latency search and the drift tracker as plain records: correction arithmetic, lock, and the
// drift tracker's step plans.

#include "EngineAccess.h"

#include <algorithm>
#include <cstdint>

namespace
{

LATENCY_STATE freshSearch()
{
    LATENCY_STATE state;
    LatencyStateInit (&state, 96, 96, 100, 48, 8191);
    LatencyStateReset (&state, 0);
    return state;
}

struct CorrectionCase
{
    const char* name;
    ULONG lowestFill;
    LONG expectedCorrection;
    SEARCH_STATE expectedState;
};

class SetCorrectionTest : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P (SetCorrectionTest, AimsTheLowestFillAtTheTarget)
{
    auto state = freshSearch();
    LatencyStateSetCorrection (&state, GetParam().lowestFill);
    EXPECT_EQ (state.correction, GetParam().expectedCorrection);
    EXPECT_EQ (state.state, GetParam().expectedState);
}

INSTANTIATE_TEST_SUITE_P (Cases, SetCorrectionTest,
                          ::testing::Values (CorrectionCase { "TooFull", 120, -24, SearchCorrecting },
                                             CorrectionCase { "OnTarget", 96, 0, SearchRemeasuring },
                                             CorrectionCase { "EmptyIsLimitedToTheTarget", 0, 96, SearchCorrecting },
                                             CorrectionCase { "FarTooFullIsLimitedToTheRing", 9000, -8191, SearchCorrecting }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (LatencySearchTest, AppliedWordsOfTheWrongSignOrTooManyChangeNothing)
{
    auto state = freshSearch();
    LatencyStateSetCorrection (&state, 120);     // -24
    LatencyStateApplied (&state, 5);
    LatencyStateApplied (&state, -25);
    EXPECT_EQ (state.correction, -24);
    EXPECT_EQ (state.state, SearchCorrecting);

    LatencyStateApplied (&state, -24);
    EXPECT_EQ (state.correction, 0);
    EXPECT_EQ (state.state, SearchRemeasuring);                  // set and finished in the same frame
}

/** One write against a reference at 100, nothing below it seen at a write so far. */
struct ReferenceCase
{
    const char* name;
    LONG64 prevAcc;   // the accumulator in the frame before the write
    LONG64 acc;       // after the write
    REFERENCE_RESULT expected;
};

class TrackReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (TrackReferenceTest, EndsAPeriodWhereTheAccumulatorCameBack)
{
    LONG64 minAcc = 100;
    ULONG64 spread = 0;
    BOOLEAN belowRef = FALSE;
    const REFERENCE_TRACK track { GetParam().acc, 100, GetParam().prevAcc, &minAcc, &spread, &belowRef, 48, 441 };
    EXPECT_EQ (TrackReference (&track), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, TrackReferenceTest,
                          ::testing::Values (ReferenceCase { "ANewHigh", -300, 144, ReferenceNew },
                                             // a block of exactly the words of the frames since the last
                                             ReferenceCase { "BackExactlyAfterTheFramesBetween", -297, 100, ReferenceEvent },
                                             ReferenceCase { "AWriteInEveryFrame", 100, 100, ReferenceNone },
                                             ReferenceCase { "MoreThanAFrameBelowStartsADip", -297, 40, ReferenceNone }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** Frames of a plug-in writing `block` words every `period` frames, 48 words going out per frame. */
struct WritingPlugin
{
    ULONG block;
    ULONG period;
    ULONG fill;
    ULONG writeIndex = 0;
    ULONG frame = 0;

    FRAME_RECORD next()
    {
        if (frame++ % period == 0)
        {
            writeIndex = (writeIndex + block) & SHARED_RING_MASK;
            fill += block;
        }
        FRAME_RECORD record { 48, writeIndex, fill, FALSE };
        return record;
    }
    void consumed (LONG correction)
    {
        fill -= static_cast<ULONG> (48 - correction);
    }
};

TEST (LatencySearchTest, LocksWithTheLowestFillInTheBand)
{
    auto state = freshSearch();
    WritingPlugin plugin { 192, 4, 400 };
    bool locked = false;

    for (int frame = 0; frame < 20000 && ! locked; ++frame)
    {
        BOOLEAN lockedNow = FALSE;
        const auto record = plugin.next();
        const auto correction = LatencyStateStep (&state, &record, &lockedNow);
        const LONG applied = correction > 48 ? 48 : (correction < 0 ? std::max<LONG> (correction, -static_cast<LONG> (plugin.fill - 48)) : correction);
        LatencyStateApplied (&state, applied);
        plugin.consumed (applied);
        locked = lockedNow != FALSE;
    }

    ASSERT_TRUE (locked);
    EXPECT_FALSE (state.active);
    EXPECT_GE (state.periodMinFill, 96u);
    EXPECT_LE (state.periodMinFill, 100u);
}

TEST (LatencySearchTest, AStalledWriterEndsInAWindowThatNeverDecides)
{
    auto state = freshSearch();
    BOOLEAN locked = FALSE;
    FRAME_RECORD record { 48, 256, 300, FALSE };
    LatencyStateStep (&state, &record, &locked);   // the first write
    record.fill = 0;
    for (int frame = 0; frame < 8000; ++frame)
        EXPECT_EQ (LatencyStateStep (&state, &record, &locked), 0);
    EXPECT_EQ (state.state, SearchWindow);
    EXPECT_FALSE (locked);
}

struct DoubleWriteCase
{
    const char* name;
    ULONG framesLate;        // frames without a write beyond the usual pace, before the double write
    bool jitter;
};

class DoubleWriteTest : public ::testing::TestWithParam<DoubleWriteCase> {};

/** Two blocks in one frame mark a jittery host, whose windows wait for such a write (or 2048
    frames) before they decide; a host catching up after a hold-up is not one. */
TEST_P (DoubleWriteTest, MarksJitterOnlyAtTheUsualPace)
{
    auto state = freshSearch();
    BOOLEAN locked = FALSE;
    ULONG writeIndex = 0;
    FRAME_RECORD frame { 48, 0, 200, FALSE };

    for (int write = 0; write < 8; ++write)   // 96 words every other frame
    {
        writeIndex += 96;
        frame.writeIndex = writeIndex;
        LatencyStateStep (&state, &frame, &locked);
        LatencyStateStep (&state, &frame, &locked);
    }
    for (ULONG late = 0; late < GetParam().framesLate; ++late)
        LatencyStateStep (&state, &frame, &locked);
    frame.writeIndex = writeIndex + 96 * (2 + GetParam().framesLate / 2);
    LatencyStateStep (&state, &frame, &locked);

    EXPECT_EQ (state.jitter != FALSE, GetParam().jitter);
}

INSTANTIATE_TEST_SUITE_P (Cases, DoubleWriteTest,
                          ::testing::Values (DoubleWriteCase { "AtTheUsualPace", 0, true },
                                             DoubleWriteCase { "AfterAHoldUp", 18, false }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** A verifying window about to close with jitter in it and its lowest fill below the band. */
LATENCY_STATE verifyingWindowBelowTheBand (ULONG lowestFill)
{
    auto state = freshSearch();
    state.state = SearchVerifying;
    state.minStep = 64;
    state.lastWriteIndex = 640;
    state.lastNominal = 48;
    state.acc = 1000;
    state.winAccStart = state.acc;
    state.winMinAcc = state.acc;
    state.winFrames = 1023;
    state.winMinUsed = lowestFill;
    state.jitterInWindow = 1;
    return state;
}

TEST (LatencySearchTest, AVerifyingWindowBelowTheBandCorrectsByItsOwnLowestFill)
{
    auto state = verifyingWindowBelowTheBand (64);
    BOOLEAN locked = FALSE;
    const FRAME_RECORD frame { 48, 640, 112, FALSE };

    EXPECT_EQ (LatencyStateStep (&state, &frame, &locked), 32);   // not the whole ring
    EXPECT_FALSE (locked);
    EXPECT_EQ (state.state, SearchVerifyCorrecting);
    EXPECT_EQ (state.winMinUsed, TRACKING_NONE);                   // the next window starts afresh
}

struct ConfirmingCase
{
    const char* name;
    ULONG lowestFill;        // of the confirming window
    bool locks;
    LONG expectedCorrection; // when it does not
    ULONG earlierMisses = 0; // confirming windows that missed before this one
};

class ConfirmingWindowTest : public ::testing::TestWithParam<ConfirmingCase> {};

/** The lowest fill is sampled once per frame and moves with where the writes land in it: a
    window that settled a little above the band ends the search as one inside it does. A host
    whose lateness moves every window's lowest fill past the band is settled, after two misses,
    anywhere the drift tracker would leave it. */
TEST_P (ConfirmingWindowTest, SettlesOnTheBandOrALittleAboveIt)
{
    auto state = freshSearch();
    state.state = SearchWindowConfirming;
    state.windowMisses = GetParam().earlierMisses;
    state.lastTarget = 98;
    state.winFrames = 479;
    state.winWrites = 3;
    state.winMinUsed = GetParam().lowestFill;
    BOOLEAN locked = FALSE;
    const FRAME_RECORD frame { 48, 96, 240, FALSE };   // a write of 96 words closes the window

    const auto correction = LatencyStateStep (&state, &frame, &locked);

    EXPECT_EQ (locked != FALSE, GetParam().locks);
    if (GetParam().locks)
        EXPECT_EQ (state.periodMinFill, GetParam().lowestFill);
    else
        EXPECT_EQ (correction, GetParam().expectedCorrection);
}

INSTANTIATE_TEST_SUITE_P (Cases, ConfirmingWindowTest,
                          ::testing::Values (ConfirmingCase { "InTheBand", 97, true, 0 },
                                             ConfirmingCase { "JustAboveTheBand", 101, true, 0 },
                                             ConfirmingCase { "AQuarterStepAbove", 112, true, 0 },
                                             ConfirmingCase { "FurtherAbove", 113, false, -15 },
                                             ConfirmingCase { "BelowTheBandAimsPastTheMiss", 95, false, 6 },
                                             ConfirmingCase { "OneMissIsNotEnough", 80, false, 18, 1 },
                                             ConfirmingCase { "AfterTwoMissesBelowTheBand", 72, true, 0, 2 },
                                             ConfirmingCase { "AfterTwoMissesAboveTheBand", 124, true, 0, 2 },
                                             ConfirmingCase { "AfterTwoMissesBelowTheSwing", 71, false, 27, 2 },
                                             ConfirmingCase { "AfterTwoMissesAboveTheSwing", 125, false, -27, 2 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

class RemeasuredPeriodTest : public ::testing::TestWithParam<ConfirmingCase> {};

/** The same for a period re-measured after a correction (in 44.1 kHz framing, which locks there). */
TEST_P (RemeasuredPeriodTest, SettlesOnTheBandOrALittleAboveIt)
{
    auto state = freshSearch();
    state.state = SearchRemeasuring;
    state.firstPeriodDone = 1;
    state.singlePeriod = 1;
    state.periodsNeededLock = 1;
    state.nominalChanged = 1;
    state.firstNominal = 44;
    state.refSet = 1;
    state.belowRef = 1;
    state.minAcc = -100;
    state.prevAcc = -100;
    state.acc = -56;                                   // -100 once this frame's nominal words are taken
    state.lastNominal = 44;
    state.minUsed = GetParam().lowestFill;
    BOOLEAN locked = FALSE;
    const FRAME_RECORD frame { 44, 100, 300, FALSE };   // the write that climbs back to the reference

    const auto correction = LatencyStateStep (&state, &frame, &locked);

    EXPECT_EQ (locked != FALSE, GetParam().locks);
    EXPECT_EQ (correction, GetParam().expectedCorrection);
}

INSTANTIATE_TEST_SUITE_P (Cases, RemeasuredPeriodTest,
                          ::testing::Values (ConfirmingCase { "InTheBand", 98, true, 0 },
                                             ConfirmingCase { "AQuarterStepAbove", 112, true, 0 },
                                             ConfirmingCase { "FurtherAbove", 113, false, -17 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

DRIFT_TRACKER trackerReadyToPlan (LONG direction, ULONG extremeFill, ULONG64 lockFrames)
{
    DRIFT_TRACKER tracker;
    DriftTrackerInit (&tracker, 96, 96, 100, 48, 8191);
    tracker.active = 1;
    tracker.state = DriftWatching;
    tracker.periodsNeeded = 1;
    tracker.lockFrames = lockFrames;
    tracker.timeout = 2 * lockFrames;
    // One evaluation of the same direction has happened; this period is the second.
    tracker.direction = direction;
    tracker.sameDirCount = 1;
    tracker.sameDirFrames = 800;
    tracker.extremeFill = extremeFill;
    tracker.framesSinceRef = lockFrames;
    tracker.minUsedValid = 1;
    tracker.minUsed = extremeFill;
    tracker.periodMinFill = TRACKING_NONE;
    tracker.periodMinValid = 1;
    tracker.acc = direction > 0 ? -10 : 10;      // the accumulated drift agrees
    tracker.windowMinAcc = tracker.acc;          // ... in the frame of the lowest fill
    tracker.base = 0;
    tracker.baseAtTrough = 1;
    return tracker;
}

struct PlanCase
{
    const char* name;
    LONG direction;
    ULONG extremeFill;
    ULONG64 lockFrames;
    ULONG expectedSteps;
    ULONG64 expectedInterval;
};

class DriftPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P (DriftPlanTest, SpreadsTheStepsOverTheLockPeriod)
{
    auto tracker = trackerReadyToPlan (GetParam().direction, GetParam().extremeFill, GetParam().lockFrames);
    DriftTrackerOnPeriod (&tracker);

    EXPECT_EQ (tracker.state, DriftStepping);
    EXPECT_EQ (tracker.stepDirection, GetParam().direction);
    EXPECT_EQ (tracker.stepsLeft, GetParam().expectedSteps);
    EXPECT_EQ (tracker.stepInterval, GetParam().expectedInterval);
}

INSTANTIATE_TEST_SUITE_P (Cases, DriftPlanTest,
                          ::testing::Values (PlanCase { "TooLowTakesFewerWords", 1, 66, 3000, 30, 100 },
                                             PlanCase { "TooHighTakesMoreWordsAtTheLowerSpacingLimit", -1, 130, 100, 34, 24 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (DriftTrackerTest, AFillBelowTheBandWithPositiveDriftAsksForNothing)
{
    auto tracker = trackerReadyToPlan (1, 66, 3000);
    tracker.windowMinAcc = 10;
    DriftTrackerOnPeriod (&tracker);
    EXPECT_EQ (tracker.state, DriftWatching);
    EXPECT_EQ (tracker.direction, 0);
}

TEST (DriftTrackerTest, APeriodWhoseFramesWentUnseenLeavesTheWindowValid)
{
    auto tracker = trackerReadyToPlan (1, 66, 3000);
    tracker.periodsNeeded = 2;
    tracker.minUsed = TRACKING_NONE;   // the period passed in frames whose fill a re-alignment held off
    DriftTrackerOnPeriod (&tracker);
    EXPECT_TRUE (tracker.periodMinValid);

    tracker.minUsed = 66;
    tracker.framesSinceRef = 3000;
    DriftTrackerOnPeriod (&tracker);
    EXPECT_EQ (tracker.state, DriftStepping) << "the second period completes the evaluation";
    EXPECT_EQ (tracker.stepsLeft, 30u);
}

TEST (DriftTrackerTest, AStepNotTakenIsHandedOutAgainNextFrame)
{
    auto tracker = trackerReadyToPlan (1, 66, 3000);
    DriftTrackerOnPeriod (&tracker);
    tracker.stepCountdown = 1;

    const FRAME_RECORD frame { 48, 0, 100, FALSE };
    ASSERT_EQ (DriftTrackerStep (&tracker, &frame), 1);
    DriftTrackerConfirm (&tracker, 0);
    EXPECT_EQ (tracker.stepsLeft, 30u);
    EXPECT_EQ (DriftTrackerStep (&tracker, &frame), 1);
    DriftTrackerConfirm (&tracker, 1);
    EXPECT_EQ (tracker.stepsLeft, 29u);
    EXPECT_EQ (tracker.stepCountdown, 100u);
}

TEST (DriftTrackerTest, NoWriteForTheTimeoutRestartsTheWindow)
{
    DRIFT_TRACKER tracker;
    DriftTrackerInit (&tracker, 96, 96, 100, 48, 8191);
    tracker.active = 1;
    tracker.state = DriftWatching;
    tracker.timeout = 768;
    tracker.refSet = 1;

    const FRAME_RECORD frame { 48, 0, 100, FALSE };
    for (int i = 0; i < 768; ++i)
        DriftTrackerStep (&tracker, &frame);
    EXPECT_EQ (tracker.timeouts, 1u);
    EXPECT_FALSE (tracker.refSet);
}


struct SettledCase
{
    const char* name;
    ULONG lowestFill;
    LONG direction;       // of the run so far, and the sign the drift confirms
};

class DriftSwingTest : public ::testing::TestWithParam<SettledCase> {};

// The lowest fill moves by a fraction of a frame's words when the writes shift against the frame
// starts; inside the band widened by that swing the fill counts as settled and a run ends.
TEST_P (DriftSwingTest, AFillWithinTheWriteCycleSwingAsksForNothing)
{
    auto tracker = trackerReadyToPlan (GetParam().direction, GetParam().lowestFill, 3000);
    DriftTrackerOnPeriod (&tracker);
    EXPECT_EQ (tracker.state, DriftWatching);
    EXPECT_EQ (tracker.direction, 0);
    EXPECT_EQ (tracker.sameDirCount, 0u);
}

INSTANTIATE_TEST_SUITE_P (Cases, DriftSwingTest,
                          ::testing::Values (SettledCase { "OneSwingBelow", 80, 1 },
                                             SettledCase { "AtTheLowerEdge", 72, 1 },
                                             SettledCase { "OneSwingAbove", 116, -1 },
                                             SettledCase { "AtTheUpperEdge", 124, -1 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** 256-word blocks against 48-word frames (three blocks every 16 frames), the driver's side stepped
    by the tracker. A block due right on a frame boundary lands in that frame or the one before,
    switching every `flipEvery` boundaries, as a host whose blocks fall on frame starts does. */
struct BlockWriter
{
    double ppm;
    std::uint64_t flipEvery;
    ULONG fill = 288;            // the lowest fill before a write starts at 96
    ULONG writeIndex = 0;
    std::uint64_t blocks = 0;
    std::uint64_t boundaries = 0;

    FRAME_RECORD frame (std::uint64_t index)
    {
        for (;;)
        {
            const double due = static_cast<double> (blocks + 1) * 16.0 / 3.0 / (1.0 + ppm * 1e-6);
            const bool onBoundary = ppm == 0.0 && (blocks + 1) % 3 == 0;
            const bool late = onBoundary && (boundaries / flipEvery) % 2 == 1;
            if (due > static_cast<double> (index) + (late ? 0.0 : 1.0))
                break;
            boundaries += onBoundary ? 1 : 0;
            ++blocks;
            writeIndex = (writeIndex + 256) & SHARED_RING_MASK;
            fill += 256;
        }
        return FRAME_RECORD { 48, writeIndex, fill, FALSE };
    }
};

struct FollowCase
{
    const char* name;
    double ppm;
    ULONG lowestAtLeast;      // over the fills seen in the frame before each write
    ULONG highestAtMost;
    ULONG maxSteps;
};

class DriftFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P (DriftFollowTest, KeepsTheLowestFillBoundedOverTenMinutes)
{
    LATENCY_STATE search;
    LatencyStateInit (&search, 96, 96, 100, 48, 8191);
    search.periodsNeededLock = 3;
    search.lockFrames = 18;
    search.maxSpreadAtLock = 32;
    search.minStep = 256;
    search.maxGap = 6;
    search.refSet = 1;
    search.lastNominal = 48;
    search.periodMinFill = 96;
    DRIFT_TRACKER tracker;
    DriftTrackerInit (&tracker, 96, 96, 100, 48, 8191);
    ASSERT_TRUE (DriftTrackerSeed (&tracker, &search));

    BlockWriter writer { GetParam().ppm, 400 };
    ULONG lowest = TRACKING_NONE, highest = 0, previousFill = TRACKING_NONE, steps = 0;
    for (std::uint64_t index = 0; index < 600000; ++index)
    {
        const auto record = writer.frame (index);
        if (record.fill > previousFill && index > 2000)
        {
            lowest = std::min (lowest, previousFill);     // what the tracker saw in the frame before this write
            highest = std::max (highest, previousFill);
        }
        const auto step = DriftTrackerStep (&tracker, &record);
        DriftTrackerConfirm (&tracker, step);
        steps += step != 0 ? 1 : 0;
        ASSERT_GE (writer.fill, 48u - step) << "underrun at frame " << index;
        writer.fill -= static_cast<ULONG> (48 - step);
        previousFill = record.fill;
    }
    EXPECT_GE (lowest, GetParam().lowestAtLeast);
    EXPECT_LE (highest, GetParam().highestAtMost);
    EXPECT_LE (steps, GetParam().maxSteps);
}

// 200 ppm of 48 words a frame is 5760 words over ten minutes; every step must pay for drift.
INSTANTIATE_TEST_SUITE_P (Cases, DriftFollowTest,
                          ::testing::Values (FollowCase { "NoDriftWithFlippingWritesTakesNoStep", 0.0, 80, 128, 0 },
                                             FollowCase { "Plus200ppm", 200.0, 64, 160, 5900 },
                                             FollowCase { "Minus200ppm", -200.0, 64, 160, 5900 },
                                             FollowCase { "Plus50ppm", 50.0, 64, 160, 1500 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

}
