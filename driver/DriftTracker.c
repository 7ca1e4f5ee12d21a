/*
    The drift tracker: once the latency search has locked, it follows the drift between the host's
    sample clock and the USB frame clock. It evaluates the lowest fill over whole write periods and,
    when the fill has left the band in the direction the accumulated drift confirms, plans single-
    word steps spread over time (+1: a frame takes one word fewer, -1: one word more).

    The fill is only seen once per frame while the plug-in writes whole blocks, so the lowest fill
    before a write depends on where the writes fall between frame starts: a write that lands one
    frame later (a block due right on a frame boundary, a little jitter, or the write phase slowly
    turning under a small drift) moves the window's lowest fill by a fraction of a frame's words
    (16 words with 256-word blocks) without any drift. Hence:
    - the lowest fill is kept over the whole evaluation window, every regular frame of it, and the
      accumulated drift is read in the frame of that lowest fill (the trough of the write cycle), so
      both are judged at the same point of the cycle;
    - a direction is asked for only when the lowest fill has left the band by more than that swing
      (DRIFT_CYCLE_SWING); inside the widened band the fill counts as settled.
*/

#include "Tracking.h"

#define DRIFT_MIN_TIMEOUT      768u
#define DRIFT_MIN_RUN_FRAMES   768u
/* 200 ppm of 48 words a frame is a word every 104 frames; steps at least 96 apart would have to
   run nearly all the time to keep up, so a plan may step four times as fast. */
#define DRIFT_MIN_STEP_SPACING 24u
/* Half a frame's words: more than the 16 words the lowest fill swings with 256-word blocks, and it
   still leaves the lowest fill 24 words above an underrun before a plan starts. */

static LONG64 SaturatingAdd (LONG64 a, LONG64 b)
{
    if (b > 0 && a > MAXLONGLONG - b)
    {
        return MAXLONGLONG;
    }
    if (b < 0 && a < MINLONGLONG - b)
    {
        return MINLONGLONG;
    }
    return a + b;
}

static void ClearRun (PDRIFT_TRACKER t)
{
    t->direction = 0;
    t->sameDirCount = 0;
    t->sameDirFrames = 0;
    t->extremeFill = TRACKING_NONE;
}

static void ClearPeriods (PDRIFT_TRACKER t)
{
    t->minUsed = TRACKING_NONE;
    t->windowMinAcc = 0;
    t->minUsedAtWrite = TRACKING_NONE;
    t->periodMinValid = 1;
    t->periods = 0;
    t->periodMinFill = TRACKING_NONE;
    t->periodFramesSum = 0;
    t->maxSpread = 0;
    t->framesSinceEval = 0;
}

/* The window's lowest fill runs on across references: it is restarted with the periods only. */
static void NewReference (PDRIFT_TRACKER t)
{
    t->framesSinceRef = 0;
    t->spread = 0;
    t->ref = t->acc;
    t->minAcc = t->acc;
}

static void RestartWindow (PDRIFT_TRACKER t)
{
    t->refSet = 0;
    t->belowRef = 0;
    t->minUsedValid = 1;
    t->framesSinceRef = 0;
    t->spread = 0;
    t->ref = t->acc;
    t->minAcc = t->acc;
    ClearPeriods (t);
    ClearRun (t);
}

static LONG Emit (PDRIFT_TRACKER t)
{
    if (t->state != DriftStepping || t->stepPending || t->stepsLeft == 0)
    {
        return 0;
    }
    if (t->stepCountdown > 1)
    {
        t->stepCountdown -= 1;
        return 0;
    }
    t->stepCountdown = 0;
    t->stepPending = 1;
    return t->stepDirection;
}

static void ClearState (PDRIFT_TRACKER t, LONG targetFill, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask)
{
    RtlZeroMemory (t, sizeof (*t));
    t->targetFill = targetFill;
    t->lowFill = lowFill;
    t->highFill = highFill;
    t->stepLimit = stepLimit;
    t->mask = mask;
    t->minUsed = TRACKING_NONE;
    t->periodMinFill = TRACKING_NONE;
    t->extremeFill = TRACKING_NONE;
    t->lockFill = TRACKING_NONE;
    t->minUsedAtWrite = TRACKING_NONE;
}

static void ClearKeepingParameters (PDRIFT_TRACKER t)
{
    ClearState (t, t->targetFill, t->lowFill, t->highFill, t->stepLimit, t->mask);
}

void DriftTrackerInit (PDRIFT_TRACKER t, LONG targetFill, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask)
{
    ClearState (t, targetFill, lowFill, highFill, stepLimit, mask);
}

void DriftTrackerReset (PDRIFT_TRACKER t)
{
    ClearKeepingParameters (t);
}

BOOLEAN DriftTrackerSeed (PDRIFT_TRACKER t, const LATENCY_STATE* search)
{
    if (search->active || search->periodsNeededLock == 0 || search->lockFrames == 0)
    {
        return FALSE;
    }
    ClearKeepingParameters (t);
    t->state = DriftWatching;
    t->active = 1;
    t->refSet = search->refSet;
    t->lastWriteIndex = search->lastWriteIndex & t->mask;
    t->lastNominal = search->lastNominal;
    t->minStep = search->minStep;
    t->framesSinceWrite = search->framesSinceWrite;
    t->maxGap = search->maxGap;
    t->periodsNeeded = search->periodsNeededLock;
    t->lockFrames = search->lockFrames;
    t->lockSpread = search->maxSpreadAtLock;
    t->timeout = 2 * search->lockFrames > DRIFT_MIN_TIMEOUT ? 2 * search->lockFrames : DRIFT_MIN_TIMEOUT;
    t->acc = search->acc;
    t->base = search->acc;
    t->ref = search->acc;
    t->prevAcc = search->acc;
    t->minAcc = search->acc;
    t->lockFill = search->periodMinFill;
    t->minUsedValid = 1;
    t->periodMinValid = 1;
    return TRUE;
}

/* The fill counts as settled within the band widened by the write cycle's swing on both sides. */
static LONG FillDirection (const DRIFT_TRACKER* t, ULONG fill)
{
    const ULONG swing = DRIFT_CYCLE_SWING (t);

    if ((ULONG64) fill + swing < t->lowFill)
    {
        return 1;
    }
    if ((ULONG64) fill > (ULONG64) t->highFill + swing)
    {
        return -1;
    }
    return 0;
}

static void Rebase (PDRIFT_TRACKER t)
{
    t->base = t->windowMinAcc;
    t->appliedSum = 0;
    t->baseAtTrough = 1;
}

void DriftTrackerOnPeriod (PDRIFT_TRACKER t)
{
    ULONG64 evaluatedSpread;
    ULONG64 minFrames;
    LONG dir;
    LONG result;
    LONG64 drift;

    /* While stepping, and at the first event after the steps, only a fresh collection starts. */
    if (t->state == DriftStepping || t->state == DriftStepsDone)
    {
        if (t->state == DriftStepsDone)
        {
            t->state = DriftVerifying;
        }
        ClearPeriods (t);
        return;
    }

    t->periods += 1;
    t->periodFramesSum += t->framesSinceRef;
    evaluatedSpread = t->maxSpread > t->spread ? t->maxSpread : t->spread;
    t->maxSpread = evaluatedSpread;
    if (!t->minUsedValid)
    {
        t->periodMinValid = 0;
    }
    else if (t->minUsed < t->periodMinFill)
    {
        t->periodMinFill = t->minUsed;   /* a window none of whose frames were seen yet adds nothing */
    }

    minFrames = t->lockFrames > 96 ? t->lockFrames : 96;
    if (t->periods < t->periodsNeeded || t->periodFramesSum < minFrames
        || (t->lockSpread > t->stepLimit && evaluatedSpread < t->lockSpread - t->stepLimit))
    {
        return;
    }

    if (!t->periodMinValid || t->periodMinFill == TRACKING_NONE)
    {
        ClearRun (t);
        ClearPeriods (t);
        return;
    }

    dir = FillDirection (t, t->periodMinFill);
    if (!t->baseAtTrough)
    {
        /* The seed's base is the accumulator at some write, up to a block above the trough: the
           first window moves it to the trough, counting as drift what the fill moved since the lock. */
        const ULONG lockFill = t->lockFill != TRACKING_NONE ? t->lockFill : t->periodMinFill;
        t->base = SaturatingAdd (t->windowMinAcc, (LONG64) lockFill - (LONG64) t->periodMinFill);
        t->baseAtTrough = 1;
    }
    if (dir == 0 && t->state == DriftVerifying)
    {
        /* Settled after a plan: zero drift from here. */
        Rebase (t);
    }
    drift = SaturatingAdd (SaturatingAdd (t->windowMinAcc, t->base == MINLONGLONG ? MAXLONGLONG : -t->base),
                           t->appliedSum);
    result = ((dir == 1 && drift < 0) || (dir == -1 && drift > 0)) ? dir : 0;

    if (t->state == DriftVerifying)
    {
        t->state = DriftWatching;
        ClearRun (t);
        if (dir != 0)
        {
            t->direction = dir;
            t->sameDirCount = 1;
            t->extremeFill = t->periodMinFill;
            t->sameDirFrames = t->framesSinceEval;
        }
        ClearPeriods (t);
        return;
    }

    if (result == 0)
    {
        ClearRun (t);
    }
    else if (result != t->direction)
    {
        t->direction = result;
        t->sameDirCount = 1;
        t->extremeFill = t->periodMinFill;
        t->sameDirFrames = t->framesSinceEval;
    }
    else
    {
        t->sameDirCount += 1;
        t->sameDirFrames += t->framesSinceEval;
        if ((result > 0 && t->periodMinFill > t->extremeFill) || (result < 0 && t->periodMinFill < t->extremeFill))
        {
            t->extremeFill = t->periodMinFill;
        }
        if (t->sameDirCount >= 2 && t->sameDirFrames >= DRIFT_MIN_RUN_FRAMES)
        {
            const LONG64 d = (LONG64) t->targetFill - (LONG64) t->extremeFill;
            if (d != 0 && (d > 0) == (result > 0))
            {
                const ULONG64 steps = (ULONG64) (d > 0 ? d : -d);
                const ULONG64 interval = t->lockFrames / steps;
                t->stepDirection = result;
                t->stepsLeft = (ULONG) steps;
                t->stepInterval = interval > DRIFT_MIN_STEP_SPACING ? interval : DRIFT_MIN_STEP_SPACING;
                t->stepCountdown = t->stepInterval;
                t->stepPending = 0;
                t->state = DriftStepping;
            }
            ClearRun (t);
        }
    }
    ClearPeriods (t);
}

LONG DriftTrackerStep (PDRIFT_TRACKER t, const FRAME_RECORD* frame)
{
    ULONG step;

    if (!t->active)
    {
        return 0;
    }
    t->framesSinceRef += 1;
    if (t->state != DriftStepping)
    {
        t->framesSinceEval += 1;
    }
    if (t->framesSinceWrite != TRACKING_NONE)
    {
        t->framesSinceWrite += 1;
    }

    t->acc = SaturatingAdd (t->acc, -(LONG64) t->lastNominal);
    t->lastNominal = frame->nominal;
    step = (frame->writeIndex - t->lastWriteIndex) & t->mask;
    t->lastWriteIndex = frame->writeIndex & t->mask;
    if (step > 0)
    {
        t->acc = SaturatingAdd (t->acc, step);
        if (t->framesSinceWrite != TRACKING_NONE && t->framesSinceWrite > t->maxGap)
        {
            t->maxGap = t->framesSinceWrite;
        }
        t->framesSinceWrite = 0;
    }

    /* Outside the stepping state a frame's fill and acc differ by a constant, so the frame of the
       lowest fill also gives the accumulated drift at the trough of the write cycle. An irregular
       frame spoils the whole window. */
    if (frame->irregular)
    {
        t->minUsedValid = 0;
        t->periodMinValid = 0;
    }
    else if ((t->state == DriftWatching || t->state == DriftVerifying) && frame->fill < t->minUsed)
    {
        t->minUsed = frame->fill;
        t->windowMinAcc = t->acc;
    }

    if (step > 0)
    {
        const REFERENCE_TRACK track = { t->acc, t->ref, t->prevAcc, &t->minAcc, &t->spread, &t->belowRef,
                                        t->stepLimit, t->minStep };
        const REFERENCE_RESULT reference = t->refSet ? TrackReference (&track) : ReferenceNew;

        if (!t->refSet)
        {
            t->refSet = 1;
            t->belowRef = 0;
            ClearPeriods (t);
        }
        if (reference == ReferenceEvent)
        {
            DriftTrackerOnPeriod (t);
            t->belowRef = 0;
        }
        if (reference != ReferenceNone)
        {
            t->minUsedValid = 1;
            NewReference (t);
        }
    }
    t->prevAcc = t->acc;
    if (step > 0)
    {
        t->minUsedAtWrite = t->minUsed;
        t->windowMinAccAtWrite = t->windowMinAcc;
    }

    if (t->state != DriftStepping)
    {
        if (t->framesSinceEval >= t->timeout)
        {
            RestartWindow (t);
            t->timeouts += 1;
        }
        return 0;
    }
    return Emit (t);
}

LONG DriftTrackerStepUnseen (PDRIFT_TRACKER t, ULONG nominal, ULONG writeIndex)
{
    FRAME_RECORD frame;

    frame.nominal = nominal;
    frame.writeIndex = writeIndex;
    frame.fill = TRACKING_NONE;   /* never below the window's lowest fill */
    frame.irregular = FALSE;
    return DriftTrackerStep (t, &frame);
}

LONG DriftTrackerSkip (PDRIFT_TRACKER t, ULONG nominal, ULONG writeIndex)
{
    if (!t->active)
    {
        return 0;
    }
    t->acc = SaturatingAdd (t->acc, -(LONG64) t->lastNominal);
    t->lastNominal = nominal;
    t->acc = SaturatingAdd (t->acc, (writeIndex - t->lastWriteIndex) & t->mask);
    t->lastWriteIndex = writeIndex & t->mask;
    t->prevAcc = t->acc;
    t->framesSinceWrite = 0;
    RestartWindow (t);
    return Emit (t);
}

void DriftTrackerConfirm (PDRIFT_TRACKER t, LONG applied)
{
    if (!t->active || !t->stepPending)
    {
        return;
    }
    t->stepPending = 0;
    if (applied != t->stepDirection)
    {
        t->stepCountdown = 1;
        return;
    }
    t->stepsLeft -= 1;
    t->appliedSum = SaturatingAdd (t->appliedSum, applied);
    if (t->stepsLeft > 0)
    {
        t->stepCountdown = t->stepInterval;
        return;
    }
    t->stepCountdown = 0;
    t->state = DriftStepsDone;
    ClearPeriods (t);
}

void DriftTrackerShift (PDRIFT_TRACKER t, LONG64 delta)
{
    t->base = SaturatingAdd (t->base, delta);
    t->minUsed = TRACKING_NONE;
    t->minUsedAtWrite = TRACKING_NONE;
    t->periodMinFill = TRACKING_NONE;
    t->extremeFill = TRACKING_NONE;
    t->ref = t->acc;
    t->minAcc = t->acc;
    t->refSet = 0;
    t->belowRef = 0;
    t->minUsedValid = 1;
    t->periodMinValid = 1;
    t->framesSinceRef = 0;
    t->spread = 0;
    t->periods = 0;
    t->periodFramesSum = 0;
    t->maxSpread = 0;
    t->framesSinceEval = 0;
    t->direction = 0;
    t->sameDirCount = 0;
    t->sameDirFrames = 0;
}

void DriftTrackerForgetSinceWrite (PDRIFT_TRACKER t)
{
    t->minUsed = t->minUsedAtWrite;
    t->windowMinAcc = t->windowMinAccAtWrite;
}

void DriftTrackerMoveZero (PDRIFT_TRACKER t, LONG64 delta)
{
    t->base = SaturatingAdd (t->base, delta);
    /* The troughs' drift stays what it was. */
    t->windowMinAcc = SaturatingAdd (t->windowMinAcc, delta);
    t->windowMinAccAtWrite = SaturatingAdd (t->windowMinAccAtWrite, delta);
    /* The accumulator will not climb back to a reference taken before the words went missing: a
       period starts here, and the periods before it still count. */
    t->belowRef = 0;
    NewReference (t);
}
