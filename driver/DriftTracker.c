/*
    The drift tracker: once the latency search has locked, it follows the drift between the host's
    sample clock and the USB frame clock. It evaluates the lowest fill over whole write periods and,
    when the fill has left the band in the direction the accumulated drift confirms, plans single-
    word steps spread over time (+1: a frame takes one word fewer, -1: one word more).
*/

#include "Tracking.h"

#define DRIFT_MIN_TIMEOUT      768u
#define DRIFT_MIN_RUN_FRAMES   768u
#define DRIFT_MIN_STEP_SPACING 96u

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
    t->periodMinValid = 1;
    t->periods = 0;
    t->periodMinFill = TRACKING_NONE;
    t->periodFramesSum = 0;
    t->maxSpread = 0;
    t->framesSinceEval = 0;
}

static void NewReference (PDRIFT_TRACKER t)
{
    t->minUsed = TRACKING_NONE;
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
    t->minUsed = TRACKING_NONE;
    t->framesSinceRef = 0;
    t->spread = 0;
    t->ref = t->acc;
    t->minAcc = t->acc;
    ClearPeriods (t);
    ClearRun (t);
}

static LONG Emit (PDRIFT_TRACKER t)
{
    if (t->state != 2 || t->stepPending || t->stepsLeft == 0)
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

static void ClearState (PDRIFT_TRACKER t)
{
    LONG targetFill = t->targetFill;
    ULONG lowFill = t->lowFill, highFill = t->highFill, stepLimit = t->stepLimit, mask = t->mask;

    RtlZeroMemory (t, sizeof (*t));
    t->targetFill = targetFill;
    t->lowFill = lowFill;
    t->highFill = highFill;
    t->stepLimit = stepLimit;
    t->mask = mask;
    t->minUsed = TRACKING_NONE;
    t->periodMinFill = TRACKING_NONE;
    t->extremeFill = TRACKING_NONE;
}

void DriftTrackerInit (PDRIFT_TRACKER t, LONG targetFill, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask)
{
    RtlZeroMemory (t, sizeof (*t));
    t->targetFill = targetFill;
    t->lowFill = lowFill;
    t->highFill = highFill;
    t->stepLimit = stepLimit;
    t->mask = mask;
    ClearState (t);
}

void DriftTrackerReset (PDRIFT_TRACKER t)
{
    ClearState (t);
}

BOOLEAN DriftTrackerSeed (PDRIFT_TRACKER t, const LATENCY_STATE* search)
{
    if (search->active || search->periodsNeededLock == 0 || search->lockFrames == 0)
    {
        return FALSE;
    }
    ClearState (t);
    t->state = 1;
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
    t->minUsedValid = 1;
    t->periodMinValid = 1;
    return TRUE;
}

void DriftTrackerOnPeriod (PDRIFT_TRACKER t)
{
    ULONG64 evaluatedSpread;
    ULONG64 minFrames;
    LONG dir;
    LONG result;
    LONG64 drift;

    /* While stepping, and at the first event after the steps, only a fresh collection starts. */
    if (t->state == 2 || t->state == 3)
    {
        if (t->state == 3)
        {
            t->state = 4;
        }
        ClearPeriods (t);
        return;
    }

    t->periods += 1;
    t->periodFramesSum += t->framesSinceRef;
    evaluatedSpread = t->maxSpread > t->spread ? t->maxSpread : t->spread;
    t->maxSpread = evaluatedSpread;
    if (t->minUsedValid && t->minUsed != TRACKING_NONE)
    {
        if (t->minUsed < t->periodMinFill)
        {
            t->periodMinFill = t->minUsed;
        }
    }
    else
    {
        t->periodMinValid = 0;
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

    dir = t->periodMinFill < t->lowFill ? 1 : (t->periodMinFill > t->highFill ? -1 : 0);
    drift = SaturatingAdd (SaturatingAdd (t->acc, t->base == MINLONGLONG ? MAXLONGLONG : -t->base), t->appliedSum);
    result = ((dir == 1 && drift < 0) || (dir == -1 && drift > 0)) ? dir : 0;

    if (t->state == 4)
    {
        t->state = 1;
        ClearRun (t);
        if (dir == 0)
        {
            t->base = t->acc;
            t->appliedSum = 0;
        }
        else
        {
            t->direction = dir;
            t->sameDirCount = 1;
            t->extremeFill = t->periodMinFill;
            t->sameDirFrames = t->periodFramesSum;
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
        t->sameDirFrames = t->periodFramesSum;
    }
    else
    {
        t->sameDirCount += 1;
        t->sameDirFrames += t->periodFramesSum;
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
                t->state = 2;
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
    if (t->state != 2)
    {
        t->framesSinceEval += 1;
    }
    if (t->framesSinceWrite != TRACKING_NONE)
    {
        t->framesSinceWrite += 1;
    }
    if (frame->irregular)
    {
        t->minUsedValid = 0;
    }
    else if ((t->state == 1 || t->state == 4) && frame->fill < t->minUsed)
    {
        t->minUsed = frame->fill;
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

        if (!t->refSet)
        {
            t->refSet = 1;
            t->minUsedValid = 1;
            t->periodMinValid = 1;
            t->belowRef = 0;
            ClearPeriods (t);
            NewReference (t);
        }
        else if (!t->belowRef && t->acc > t->ref)
        {
            t->minUsedValid = 1;
            NewReference (t);
        }
        else
        {
            if (t->acc < t->minAcc)
            {
                t->minAcc = t->acc;
            }
            if (t->ref > t->minAcc)
            {
                t->spread = (ULONG64) (t->ref - t->minAcc);
            }
            if (t->acc < t->ref)
            {
                t->belowRef = 1;
            }
            if (t->belowRef)
            {
                const LONG64 rise = t->acc - t->prevAcc;
                if ((t->prevAcc < t->ref && t->ref <= t->acc)
                    || (rise > 0 && t->acc >= t->ref - (LONG64) t->stepLimit
                        && (t->spread <= t->stepLimit || (t->minStep > 0 && rise >= (LONG64) (t->minStep + 1) / 2))))
                {
                    DriftTrackerOnPeriod (t);
                    t->belowRef = 0;
                    t->minUsedValid = 1;
                    NewReference (t);
                }
            }
        }
    }
    t->prevAcc = t->acc;

    if (t->state != 2)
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
    t->state = 3;
    ClearPeriods (t);
}

void DriftTrackerShift (PDRIFT_TRACKER t, LONG64 delta)
{
    t->base = SaturatingAdd (t->base, delta);
    t->minUsed = TRACKING_NONE;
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
