/*
    The stream's fill tracking: the latency search that finds the smallest safe fill after every
    reset, and the drift tracker that then follows the host clock with single-word steps. Both are
    plain records, stepped once per frame under the device's spinLock.
*/
#ifndef QTAVO_DRIVER_TRACKING_H
#define QTAVO_DRIVER_TRACKING_H

#include <ntddk.h>

#define TRACKING_NONE 0xFFFFFFFFu          /* an empty u32 value; as a minimum it is "above everything" */

/* What the scheduler tells both trackers about one frame. */
typedef struct _FRAME_RECORD
{
    ULONG nominal;                         /* the frame's nominal word count */
    ULONG writeIndex;
    ULONG fill;                            /* words in the ring before this frame's claim */
    BOOLEAN irregular;                     /* underrun or overrun */
} FRAME_RECORD, *PFRAME_RECORD;

typedef struct _LATENCY_STATE
{
    LONG targetMin;
    ULONG lowFill;
    ULONG highFill;
    ULONG stepLimit;
    ULONG mask;

    LONG state;
    BOOLEAN active, belowRef, minUsedValid, periodMinValid, firstPeriodDone, refSet, periodStarted, singlePeriod,
            windowSaved, jitterInWindow, nominalChanged, winInit, undoing, jitter;
    ULONG lastWriteIndex, lastNominal, minStep;
    ULONG framesSinceWrite, maxGap;
    ULONG periodsNeeded, periods, periodsNeededLock;
    ULONG minUsed, periodMinFill;
    ULONG winMinUsed, winFrames, winWrites;
    LONG64 winAccStart, winMinAcc, savedWinMinAcc;
    ULONG64 winSpread;
    ULONG firstNominal;
    LONG lastTarget;
    LONG correction, appliedSum;
    ULONG frameLimit;
    ULONG64 frames, corrFrame;
    ULONG64 framesSinceRef, periodFramesSum, lockFrames, state8Frames, state9Frames;
    ULONG64 refSpread, maxSpread, maxSpreadAtLock;
    LONG64 acc, ref, prevAcc, minAcc, refAtPeriodStart, accAtCall, accAtState6;
} LATENCY_STATE, *PLATENCY_STATE;

typedef struct _DRIFT_TRACKER
{
    LONG targetFill;
    ULONG lowFill;
    ULONG highFill;
    ULONG stepLimit;
    ULONG mask;

    LONG state;                            /* 0 inactive, 1 watching, 2 stepping, 3 steps done, 4 verifying */
    BOOLEAN active, refSet, belowRef, minUsedValid, periodMinValid, stepPending;
    ULONG lastWriteIndex, lastNominal, minStep, framesSinceWrite, maxGap;
    ULONG periodsNeeded, periods, minUsed, periodMinFill;
    ULONG sameDirCount, extremeFill;
    LONG direction;
    ULONG stepsLeft;
    LONG stepDirection;
    ULONG64 framesSinceRef, periodFramesSum;
    ULONG64 lockFrames, spread, maxSpread, lockSpread;
    ULONG64 timeout, framesSinceEval, timeouts;
    ULONG64 sameDirFrames, stepInterval, stepCountdown;
    LONG64 acc, base, appliedSum, ref, prevAcc, minAcc;
} DRIFT_TRACKER, *PDRIFT_TRACKER;

void LatencyStateInit (PLATENCY_STATE s, LONG targetMin, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask);
void LatencyStateReset (PLATENCY_STATE s, ULONG writeIndex);
void LatencyStateStartWindow (PLATENCY_STATE s);
void LatencyStateClear (PLATENCY_STATE s);
LONG LatencyStateStep (PLATENCY_STATE s, const FRAME_RECORD* frame, BOOLEAN* locked);
void LatencyStateApplied (PLATENCY_STATE s, LONG applied);
/* Exposed for the tables of its arithmetic. */
void LatencyStateSetCorrection (PLATENCY_STATE s, ULONG fill);

void DriftTrackerInit (PDRIFT_TRACKER t, LONG targetFill, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask);
void DriftTrackerReset (PDRIFT_TRACKER t);
BOOLEAN DriftTrackerSeed (PDRIFT_TRACKER t, const LATENCY_STATE* search);
LONG DriftTrackerStep (PDRIFT_TRACKER t, const FRAME_RECORD* frame);
LONG DriftTrackerSkip (PDRIFT_TRACKER t, ULONG nominal, ULONG writeIndex);
void DriftTrackerConfirm (PDRIFT_TRACKER t, LONG applied);
void DriftTrackerShift (PDRIFT_TRACKER t, LONG64 delta);
/* Exposed for the tables of its step plans. */
void DriftTrackerOnPeriod (PDRIFT_TRACKER t);

#endif /* QTAVO_DRIVER_TRACKING_H */
