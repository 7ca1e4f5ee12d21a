// The latency search and the drift tracker as plain records: correction arithmetic, lock, and the
// drift tracker's step plans.

#include "EngineAccess.h"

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
    LONG expectedState;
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
                          ::testing::Values (CorrectionCase { "TooFull", 120, -24, 3 },
                                             CorrectionCase { "OnTarget", 96, 0, 5 },
                                             CorrectionCase { "EmptyIsLimitedToTheTarget", 0, 96, 3 },
                                             CorrectionCase { "FarTooFullIsLimitedToTheRing", 9000, -8191, 3 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (LatencySearchTest, AppliedWordsOfTheWrongSignOrTooManyChangeNothing)
{
    auto state = freshSearch();
    LatencyStateSetCorrection (&state, 120);     // -24
    LatencyStateApplied (&state, 5);
    LatencyStateApplied (&state, -25);
    EXPECT_EQ (state.correction, -24);
    EXPECT_EQ (state.state, 3);

    LatencyStateApplied (&state, -24);
    EXPECT_EQ (state.correction, 0);
    EXPECT_EQ (state.state, 5);                  // set and finished in the same frame
}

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
    EXPECT_EQ (state.state, 10);
    EXPECT_FALSE (locked);
}

DRIFT_TRACKER trackerReadyToPlan (LONG direction, ULONG extremeFill, ULONG64 lockFrames)
{
    DRIFT_TRACKER tracker;
    DriftTrackerInit (&tracker, 96, 96, 100, 48, 8191);
    tracker.active = 1;
    tracker.state = 1;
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
    tracker.base = 0;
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

    EXPECT_EQ (tracker.state, 2);
    EXPECT_EQ (tracker.stepDirection, GetParam().direction);
    EXPECT_EQ (tracker.stepsLeft, GetParam().expectedSteps);
    EXPECT_EQ (tracker.stepInterval, GetParam().expectedInterval);
}

INSTANTIATE_TEST_SUITE_P (Cases, DriftPlanTest,
                          ::testing::Values (PlanCase { "TooLowTakesFewerWords", 1, 90, 3000, 6, 500 },
                                             PlanCase { "TooHighTakesMoreWordsAtTheLowerSpacingLimit", -1, 102, 100, 6, 96 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (DriftTrackerTest, AFillBelowTheBandWithPositiveDriftAsksForNothing)
{
    auto tracker = trackerReadyToPlan (1, 90, 3000);
    tracker.acc = 10;
    DriftTrackerOnPeriod (&tracker);
    EXPECT_EQ (tracker.state, 1);
    EXPECT_EQ (tracker.direction, 0);
}

TEST (DriftTrackerTest, AStepNotTakenIsHandedOutAgainNextFrame)
{
    auto tracker = trackerReadyToPlan (1, 90, 3000);
    DriftTrackerOnPeriod (&tracker);
    tracker.stepCountdown = 1;

    const FRAME_RECORD frame { 48, 0, 100, FALSE };
    ASSERT_EQ (DriftTrackerStep (&tracker, &frame), 1);
    DriftTrackerConfirm (&tracker, 0);
    EXPECT_EQ (tracker.stepsLeft, 6u);
    EXPECT_EQ (DriftTrackerStep (&tracker, &frame), 1);
    DriftTrackerConfirm (&tracker, 1);
    EXPECT_EQ (tracker.stepsLeft, 5u);
    EXPECT_EQ (tracker.stepCountdown, 500u);
}

TEST (DriftTrackerTest, NoWriteForTheTimeoutRestartsTheWindow)
{
    DRIFT_TRACKER tracker;
    DriftTrackerInit (&tracker, 96, 96, 100, 48, 8191);
    tracker.active = 1;
    tracker.state = 1;
    tracker.timeout = 768;
    tracker.refSet = 1;

    const FRAME_RECORD frame { 48, 0, 100, FALSE };
    for (int i = 0; i < 768; ++i)
        DriftTrackerStep (&tracker, &frame);
    EXPECT_EQ (tracker.timeouts, 1u);
    EXPECT_FALSE (tracker.refSet);
}

}
