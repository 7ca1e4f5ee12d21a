/*
    The stream's fill tracking: the latency search that finds the smallest safe fill after every
    reset, and the drift tracker that then follows the host clock with single-word steps. Both are
    plain records, stepped once per frame under the device's spinLock.
*/
#ifndef QTAVO_DRIVER_TRACKING_H
#define QTAVO_DRIVER_TRACKING_H

#include <ntddk.h>

#define TRACKING_NONE 0xFFFFFFFFu          /* an empty u32 value; as a minimum it is "above everything" */

/* How far the lowest fill moves with where the writes fall between frame starts, without any
   drift: the drift tracker's settled band is its band widened by this on both sides. */
#define DRIFT_CYCLE_SWING(t)   ((t)->stepLimit / 2u)

/* What the scheduler tells both trackers about one frame. */
typedef struct _FRAME_RECORD
{
    ULONG nominal;                         /* the frame's nominal word count */
    ULONG writeIndex;
    ULONG fill;                            /* words in the ring before this frame's claim */
    BOOLEAN irregular;                     /* underrun or overrun */
} FRAME_RECORD, *PFRAME_RECORD;

/*
    Reference periods of the progress accumulator (write steps minus nominal word counts), shared by
    the search and the tracker. A reference is the accumulator after a write that set a new high; a
    period ends when, after dipping below it, the accumulator climbs back to it, or rises to within
    stepLimit of it when the dip was shallow or the rise is at least half the smallest write.
    minAcc, spread and belowRef are updated in place.
*/
typedef struct _REFERENCE_TRACK
{
    LONG64 acc;
    LONG64 ref;
    LONG64 prevAcc;
    LONG64* minAcc;
    ULONG64* spread;
    BOOLEAN* belowRef;
    ULONG stepLimit;
    ULONG minStep;
} REFERENCE_TRACK;

typedef enum _REFERENCE_RESULT
{
    ReferenceNone,      /* inside a period */
    ReferenceNew,       /* not below the reference and above it: the caller takes a new reference */
    ReferenceEvent      /* the period is complete; the caller evaluates it, then takes a new reference */
} REFERENCE_RESULT;

/* One write of a set reference; prevAcc is left to the caller. */
REFERENCE_RESULT TrackReference (const REFERENCE_TRACK* track);

/* Where the latency search stands; the order matters: the period states come first. */
typedef enum _SEARCH_STATE
{
    SearchInactive = 0,                    /* locked or cleared */
    SearchFirstPeriod = 1,                 /* after a reset, waiting for the first reference period */
    SearchMeasuring = 2,                   /* collecting periodsNeeded periods */
    SearchCorrecting = 3,                  /* a correction from a period evaluation in progress */
    SearchCorrected = 4,                   /* that correction finished in an earlier frame; the next
                                              reference event starts re-measuring */
    SearchRemeasuring = 5,                 /* re-measuring periods after a correction */
    SearchVerifying = 6,                   /* verifying a settled fill over a window */
    SearchVerifyCorrecting = 7,            /* a correction from verifying in progress */
    SearchVerifyMeasuring = 8,             /* measuring after that correction */
    SearchHolding = 9,                     /* waiting for a reference event or the hold time */
    SearchWindow = 10,                     /* measuring a window (after a give-up or an irregular frame) */
    SearchWindowCorrecting = 11,           /* a window's correction in progress */
    SearchWindowConfirming = 12            /* confirming a window after its correction */
} SEARCH_STATE;

typedef struct _LATENCY_STATE
{
    LONG targetMin;
    ULONG lowFill;
    ULONG highFill;
    ULONG stepLimit;
    ULONG mask;

    SEARCH_STATE state;
    BOOLEAN active, belowRef, minUsedValid, periodMinValid, firstPeriodDone, refSet, periodStarted, singlePeriod,
            windowSaved, jitterInWindow, nominalChanged, winInit, undoing, jitter;
    ULONG lastWriteIndex, lastNominal, minStep;
    ULONG framesSinceWrite, maxGap;
    ULONG periodsNeeded, periods, periodsNeededLock;
    ULONG minUsed, periodMinFill;
    ULONG winMinUsed, winFrames, winWrites;
    ULONG windowMisses;                    /* confirming windows that missed the band since the reset */
    LONG64 windowShift;                    /* words the window corrections added to the fill since the
                                              windows started (or an irregular frame restarted them) */
    LONG64 windowLevelLow, windowLevelHigh;  /* the decided windows' lowest fills less windowShift then */
    ULONG windowLevels;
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
    ULONG writesShortOfRef;                /* writes since the reference that ended more than stepLimit below it */
} LATENCY_STATE, *PLATENCY_STATE;

typedef enum _DRIFT_STATE
{
    DriftInactive = 0,
    DriftWatching = 1,
    DriftStepping = 2,
    DriftStepsDone = 3,                    /* waiting for the next reference event */
    DriftVerifying = 4                     /* verifying the fill after the steps */
} DRIFT_STATE;

typedef struct _DRIFT_TRACKER
{
    LONG targetFill;
    ULONG lowFill;
    ULONG highFill;
    ULONG stepLimit;
    ULONG mask;

    DRIFT_STATE state;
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
    LONG64 windowMinAcc;                   /* acc in the frame of the window's lowest fill (minUsed) */
    BOOLEAN baseAtTrough;                  /* base was taken at a window's lowest fill, not at a write */
    ULONG lockFill;                        /* the search's locked lowest fill (-1: none) */
    ULONG minUsedAtWrite;                  /* minUsed and windowMinAcc as they stood after the last write */
    LONG64 windowMinAccAtWrite;
} DRIFT_TRACKER, *PDRIFT_TRACKER;

void LatencyStateInit (PLATENCY_STATE s, LONG targetMin, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask);
void LatencyStateReset (PLATENCY_STATE s, ULONG writeIndex);
void LatencyStateStartWindow (PLATENCY_STATE s);
void LatencyStateClear (PLATENCY_STATE s);
LONG LatencyStateStep (PLATENCY_STATE s, const FRAME_RECORD* frame, BOOLEAN* locked);
void LatencyStateApplied (PLATENCY_STATE s, LONG applied);
/* Whether a fill above the overrun limit is the search's to steer rather than an overrun. */
BOOLEAN LatencyStateSteersHighFill (const LATENCY_STATE* s);
/* Exposed for the tables of its arithmetic. */
void LatencyStateSetCorrection (PLATENCY_STATE s, ULONG fill);

void DriftTrackerInit (PDRIFT_TRACKER t, LONG targetFill, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask);
void DriftTrackerReset (PDRIFT_TRACKER t);
BOOLEAN DriftTrackerSeed (PDRIFT_TRACKER t, const LATENCY_STATE* search);
LONG DriftTrackerStep (PDRIFT_TRACKER t, const FRAME_RECORD* frame);
LONG DriftTrackerSkip (PDRIFT_TRACKER t, ULONG nominal, ULONG writeIndex);
/* A frame whose fill another mechanism holds away from the tracker's: its writes count, its fill does not. */
LONG DriftTrackerStepUnseen (PDRIFT_TRACKER t, ULONG nominal, ULONG writeIndex);
void DriftTrackerConfirm (PDRIFT_TRACKER t, LONG applied);
void DriftTrackerShift (PDRIFT_TRACKER t, LONG64 delta);
/* Forgets the fills seen since the last write: they were low because the host's next block was late. */
void DriftTrackerForgetSinceWrite (PDRIFT_TRACKER t);
/* Moves the zero by delta words that will never be played, keeping the evaluations made so far. */
void DriftTrackerMoveZero (PDRIFT_TRACKER t, LONG64 delta);
/* Exposed for the tables of its step plans. */
void DriftTrackerOnPeriod (PDRIFT_TRACKER t);

#endif /* QTAVO_DRIVER_TRACKING_H */
