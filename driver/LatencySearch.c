/*
    The latency search: after a tracking reset it watches the fill frame by frame and steers its
    lowest value before each of the plug-in's writes into the band [lowFill, highFill]. The answer
    per frame is a correction in words (positive: take fewer words; negative: skip words).
*/

#include "Tracking.h"

#define SEARCH_FRAME_LIMIT 13312u

static BOOLEAN InPeriodStates (const LATENCY_STATE* s)
{
    return s->state <= SearchRemeasuring;
}

static BOOLEAN InVerifyStates (const LATENCY_STATE* s)
{
    return s->state >= SearchVerifying && s->state <= SearchVerifyMeasuring;
}

static BOOLEAN InWindowStates (const LATENCY_STATE* s)
{
    return s->state >= SearchWindow;
}

/* The states whose frames carry a correction. */
static BOOLEAN IsCorrecting (const LATENCY_STATE* s)
{
    return s->state == SearchCorrecting || s->state == SearchVerifyCorrecting || s->state == SearchWindowCorrecting;
}

/* The states that follow the lowest fill between references. */
static BOOLEAN TracksLowestFill (const LATENCY_STATE* s)
{
    return s->state <= SearchMeasuring || s->state == SearchRemeasuring || s->state >= SearchHolding;
}

/*
    A lowest fill that may end the search. The fill is sampled once per frame, so where in its frame
    a write lands, and how late the host delivered it, move the lowest fill before the writes by
    tens of words from one evaluation to the next: a band of five words is hit by chance, and a
    large block or a drifting clock may miss it for as long as the stream runs. A fill above the
    band by less than a quarter of stepLimit is settled as well: it is never below the band, and
    costs at most a quarter of a frame of latency.
*/
static BOOLEAN SettledFill (const LATENCY_STATE* s, ULONG fill)
{
    return fill >= s->lowFill && fill <= s->highFill + s->stepLimit / 4;
}

/*
    A host whose lateness varies from window to window moves each window's lowest fill by more than
    the band is wide, so windows aimed at it can miss for as long as the stream runs. Once this
    many confirming windows have missed since the reset, a window settles within the band the
    drift tracker holds once locked: what the search would still correct there, the tracker would
    leave as it is.
*/
#define SEARCH_CONFIRM_MISSES 2u

static BOOLEAN SettledAfterMisses (const LATENCY_STATE* s, ULONG fill)
{
    const ULONG swing = DRIFT_CYCLE_SWING (s);
    return s->windowMisses >= SEARCH_CONFIRM_MISSES && (ULONG64) fill + swing >= s->lowFill
           && (ULONG64) fill <= (ULONG64) s->highFill + swing;
}

/*
    Each window's lowest fill is the shift the corrections made plus a level set by the host's
    worst lateness in that window. Aimed at the last window's level, the next window lands off by
    the difference of two draws, as far as the levels spread: once windows have missed, the
    corrections aim the middle of the levels seen, so that the next window lands within the
    tracker's band whenever the levels spread less than that band is wide. A level that would
    spread them wider did not come from lateness the band can hold (an irregular frame, or words
    no correction made, moved the fill): the levels start afresh from it, as they do after an
    irregular frame.
*/
static void RestartWindows (PLATENCY_STATE s)
{
    s->state = SearchWindow;
    s->windowShift = 0;
    s->windowLevels = 0;
}

static LONG64 WindowAim (PLATENCY_STATE s, LONG target)
{
    const LONG64 level = (LONG64) s->winMinUsed - s->windowShift;
    const LONG64 bandWidth = (LONG64) (s->highFill - s->lowFill) + 2 * (LONG64) DRIFT_CYCLE_SWING (s);

    if (s->windowLevels > 0 && (level - s->windowLevelLow > bandWidth || s->windowLevelHigh - level > bandWidth))
    {
        s->windowLevels = 0;
    }
    if (s->windowLevels == 0 || level < s->windowLevelLow)
    {
        s->windowLevelLow = level;
    }
    if (s->windowLevels == 0 || level > s->windowLevelHigh)
    {
        s->windowLevelHigh = level;
    }
    s->windowLevels += 1;
    if (s->windowMisses < SEARCH_CONFIRM_MISSES || s->windowLevels < 2)
    {
        return (LONG64) target - (LONG64) s->winMinUsed;
    }
    return (LONG64) (s->lowFill + (s->highFill - s->lowFill) / 2) - (s->windowLevelLow + s->windowLevelHigh) / 2 - s->windowShift;
}

static LONG ClampCorrection (const LATENCY_STATE* s, LONG64 value)
{
    if (value < -(LONG64) s->mask)
    {
        return -(LONG) s->mask;
    }
    if (value > s->targetMin)
    {
        return s->targetMin;
    }
    return (LONG) value;
}

REFERENCE_RESULT TrackReference (const REFERENCE_TRACK* track)
{
    const LONG64 acc = track->acc;
    const LONG64 ref = track->ref;
    const LONG64 prevAcc = track->prevAcc;
    LONG64 rise;

    if (!*track->belowRef && acc > ref)
    {
        return ReferenceNew;
    }
    if (acc < *track->minAcc)
    {
        *track->minAcc = acc;
    }
    if (ref > *track->minAcc)
    {
        *track->spread = (ULONG64) (ref - *track->minAcc);
    }
    if (acc < ref)
    {
        *track->belowRef = 1;
    }
    if (!*track->belowRef)
    {
        /* Blocks of a whole number of frames' words bring the accumulator back to exactly the
           reference at every write: the dip between writes is only seen in the frame before. */
        return prevAcc < ref && acc == ref ? ReferenceEvent : ReferenceNone;
    }
    rise = acc - prevAcc;
    if ((prevAcc < ref && ref <= acc)
        || (rise > 0 && acc >= ref - (LONG64) track->stepLimit
            && (*track->spread <= track->stepLimit || (track->minStep > 0 && rise >= ((LONG64) track->minStep + 1) / 2))))
    {
        return ReferenceEvent;
    }
    return ReferenceNone;
}

static ULONG64 AbsDifference (LONG64 a, LONG64 b)
{
    return a >= b ? (ULONG64) (a - b) : (ULONG64) (b - a);
}

static void ClearState (PLATENCY_STATE s, LONG targetMin, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask)
{
    RtlZeroMemory (s, sizeof (*s));
    s->targetMin = targetMin;
    s->lowFill = lowFill;
    s->highFill = highFill;
    s->stepLimit = stepLimit;
    s->mask = mask;
    s->minUsed = TRACKING_NONE;
    s->periodMinFill = TRACKING_NONE;
    s->winMinUsed = TRACKING_NONE;
    s->framesSinceWrite = TRACKING_NONE;
}

static void WindowReset (PLATENCY_STATE s)
{
    s->correction = 0;
    s->winWrites = 0;
    s->winFrames = 0;
    s->winInit = 0;
    s->winAccStart = 0;
    s->winMinAcc = 0;
    s->state8Frames = 0;
    s->winMinUsed = TRACKING_NONE;
}

static void PeriodReset (PLATENCY_STATE s)
{
    s->periodMinValid = 1;
    s->periodStarted = 0;
    s->periods = 0;
    s->periodMinFill = TRACKING_NONE;
    s->periodFramesSum = 0;
    s->maxSpread = 0;
}

/*
    A frame serviced late sees writes made after it was due, and the accumulator after such a
    write stands above anything writes on time reach again: without drift no period ends until the
    stale rule gives up, seconds later. Drift moves the writes' highs by less than stepLimit over
    thousands of frames, and a period that is reached ends long before this many writes: this many
    writes since the reference that ended further below it mark a reference set too high.
*/
#define SEARCH_UNREACHED_WRITES 16u

static BOOLEAN UnreachedReference (PLATENCY_STATE s)
{
    if (s->acc >= s->ref - (LONG64) s->stepLimit)
    {
        return FALSE;
    }
    s->writesShortOfRef += 1;
    return s->writesShortOfRef >= SEARCH_UNREACHED_WRITES;
}

static void NewReference (PLATENCY_STATE s)
{
    s->writesShortOfRef = 0;
    s->ref = s->acc;
    s->minAcc = s->acc;
    s->belowRef = 0;
    s->minUsedValid = 1;
    s->minUsed = TRACKING_NONE;
    s->framesSinceRef = 0;
    s->refSpread = 0;
}

static BOOLEAN Lock (PLATENCY_STATE s)
{
    s->correction = 0;
    s->active = 0;
    s->state = SearchInactive;
    return TRUE;
}

static void EnterHold (PLATENCY_STATE s)
{
    NewReference (s);
    s->state9Frames = 0;
    s->correction = 0;
    s->state = SearchHolding;
}

/* The lowest fill of the window so far; on a tie the lower progress wins. */
static void WindowUpdate (PLATENCY_STATE s, ULONG fill)
{
    if (s->winFrames == 0)
    {
        s->winAccStart = s->acc;
        s->winMinAcc = s->acc;
    }
    s->winFrames += 1;
    if (fill < s->winMinUsed || (fill == s->winMinUsed && s->acc < s->winMinAcc))
    {
        s->winMinUsed = fill;
        s->winMinAcc = s->acc;
    }
}

/*
    Once the search measures over windows (verifying, or a window under way, correcting or
    confirming), its own corrections take a level that stands too high back down: a fill above the
    overrun limit there is the search's to steer, and an overrun would throw its window away. A
    window not yet under way has no measurement to lose.
*/
BOOLEAN LatencyStateSteersHighFill (const LATENCY_STATE* s)
{
    return s->active && s->state >= SearchVerifying && !(s->state == SearchWindow && s->winFrames == 0);
}

void LatencyStateInit (PLATENCY_STATE s, LONG targetMin, ULONG lowFill, ULONG highFill, ULONG stepLimit, ULONG mask)
{
    ClearState (s, targetMin, lowFill, highFill, stepLimit, mask);
}

void LatencyStateReset (PLATENCY_STATE s, ULONG writeIndex)
{
    ClearState (s, s->targetMin, s->lowFill, s->highFill, s->stepLimit, s->mask);
    s->lastWriteIndex = writeIndex & s->mask;
    s->frameLimit = SEARCH_FRAME_LIMIT;
    s->active = 1;
    s->minUsedValid = 1;
    s->periodMinValid = 1;
    s->state = SearchFirstPeriod;
}

void LatencyStateStartWindow (PLATENCY_STATE s)
{
    RestartWindows (s);
    WindowReset (s);
}

void LatencyStateClear (PLATENCY_STATE s)
{
    s->active = 0;
    s->state = SearchInactive;
    s->correction = 0;
    s->lastNominal = 0;
}

void LatencyStateSetCorrection (PLATENCY_STATE s, ULONG fill)
{
    LONG64 c = (LONG64) s->targetMin - (LONG64) fill;

    if (s->singlePeriod)
    {
        const LONG64 d = s->refAtPeriodStart - s->accAtCall + c;
        const BOOLEAN opposite = (c > 0 && d < 0) || (c < 0 && d > 0);
        if (!(s->lockFrames > 1536 && opposite))
        {
            c = d;
        }
    }
    s->correction = ClampCorrection (s, c);
    s->corrFrame = s->frames;
    PeriodReset (s);
    s->state = s->correction != 0 ? SearchCorrecting : SearchRemeasuring;
}

static BOOLEAN OnReference (PLATENCY_STATE s)
{
    ULONG g;

    if (s->state == SearchHolding)
    {
        return Lock (s);
    }
    if (!s->firstPeriodDone)
    {
        s->firstPeriodDone = 1;
        s->state = SearchMeasuring;
        PeriodReset (s);
        if (s->refSpread > s->stepLimit)
        {
            return FALSE;
        }
    }
    else if (s->state == SearchCorrected)
    {
        s->state = SearchRemeasuring;
        PeriodReset (s);
        return FALSE;
    }
    else if (s->state != SearchMeasuring && s->state != SearchRemeasuring)
    {
        return FALSE;
    }

    if (s->state == SearchMeasuring && s->periods == 0)
    {
        s->periodsNeeded = s->refSpread > s->stepLimit ? 1 : 3;
    }
    if (s->periods == 0)
    {
        s->refAtPeriodStart = s->ref;
        s->periodStarted = 1;
    }
    s->accAtCall = s->acc;
    s->periods += 1;
    s->periodFramesSum += s->framesSinceRef;
    if (s->refSpread > s->maxSpread)
    {
        s->maxSpread = s->refSpread;
    }
    if (s->minUsedValid && s->minUsed != TRACKING_NONE)
    {
        if (s->minUsed < s->periodMinFill)
        {
            s->periodMinFill = s->minUsed;
        }
    }
    else
    {
        s->periodMinValid = 0;
    }

    if (s->state == SearchMeasuring)
    {
        if (s->periods < s->periodsNeeded)
        {
            return FALSE;
        }
        if (!s->periodMinValid || s->periodMinFill == TRACKING_NONE)
        {
            PeriodReset (s);
            return FALSE;
        }
        s->periodsNeededLock = s->periodsNeeded;
        s->lockFrames = s->periodFramesSum;
        s->maxSpreadAtLock = s->maxSpread;
        s->singlePeriod = s->periodsNeeded == 1;
        LatencyStateSetCorrection (s, s->periodMinFill);
        return FALSE;
    }

    /* Re-measuring after a correction. */
    if (s->periods < s->periodsNeededLock)
    {
        return FALSE;
    }
    if (!s->periodMinValid || s->periodMinFill == TRACKING_NONE)
    {
        PeriodReset (s);
        return FALSE;
    }
    if ((ULONG64) s->maxGap + s->periodFramesSum < s->lockFrames || (ULONG64) s->stepLimit + s->maxSpread < s->maxSpreadAtLock)
    {
        return FALSE;
    }
    g = s->periodMinFill;
    if (g < s->lowFill)
    {
        if (s->periods > s->periodsNeededLock)
        {
            s->periodsNeededLock = s->periods;
        }
        if (s->periodFramesSum > s->lockFrames)
        {
            s->lockFrames = s->periodFramesSum;
        }
        if (s->maxSpread > s->maxSpreadAtLock)
        {
            s->maxSpreadAtLock = s->maxSpread;
        }
        if (s->periodsNeeded > 0 && s->periodsNeededLock > 3 * s->periodsNeeded)
        {
            ULONG64 limit = s->frames + 4096;
            if (limit > 10240)
            {
                limit = 10240;
            }
            if (limit < s->frameLimit)
            {
                s->frameLimit = (ULONG) limit;
            }
            s->state = SearchFirstPeriod;
            s->firstPeriodDone = 0;
            s->periodsNeeded = 0;
            s->periods = 0;
            s->periodsNeededLock = 0;
            s->lockFrames = 0;
            s->maxSpreadAtLock = 0;
            s->periodStarted = 0;
            s->singlePeriod = 0;
            s->correction = 0;
            s->corrFrame = 0;
            PeriodReset (s);
            return FALSE;
        }
        LatencyStateSetCorrection (s, g);
        return FALSE;
    }
    if (SettledFill (s, g))
    {
        s->correction = 0;
        if (s->nominalChanged)
        {
            return Lock (s);
        }
        s->accAtState6 = s->accAtCall;
        s->state = SearchVerifying;
        s->windowSaved = 0;
        s->jitterInWindow = 0;
        s->winSpread = 0;
        s->savedWinMinAcc = 0;
        WindowReset (s);
        return FALSE;
    }
    if (!s->singlePeriod && (s->periodsNeededLock == 0 || s->periods / s->periodsNeededLock < 3))
    {
        return FALSE;
    }
    if (s->singlePeriod)
    {
        if (s->framesSinceRef > s->lockFrames)
        {
            s->lockFrames = s->framesSinceRef;
        }
        if (s->refSpread > s->maxSpreadAtLock)
        {
            s->maxSpreadAtLock = s->refSpread;
        }
    }
    LatencyStateSetCorrection (s, g);
    return FALSE;
}

static BOOLEAN Verify (PLATENCY_STATE s, const FRAME_RECORD* frame, ULONG step)
{
    if (frame->irregular)
    {
        RestartWindows (s);
        WindowReset (s);
        return FALSE;
    }
    if (s->state == SearchVerifyCorrecting)
    {
        return FALSE;
    }
    if (s->state == SearchVerifying)
    {
        ULONG64 quiet;

        WindowUpdate (s, frame->fill);
        if (s->minStep > 0 && step >= 2 * s->minStep)
        {
            s->jitterInWindow = 1;
        }
        if (s->winFrames < 1024)
        {
            return FALSE;
        }
        if (!s->jitterInWindow)
        {
            quiet = 3ull * s->maxGap;
            if (quiet < 96)
            {
                quiet = 96;
            }
            if ((step > 0 && AbsDifference (s->acc, s->accAtState6) <= s->stepLimit) || s->winFrames >= quiet + 1024)
            {
                return Lock (s);
            }
            return FALSE;
        }
        if (s->winMinUsed >= s->lowFill && s->winMinUsed <= s->highFill)
        {
            s->periodMinFill = s->winMinUsed;
            EnterHold (s);
            return FALSE;
        }
        s->savedWinMinAcc = s->winMinAcc;
        s->windowSaved = 1;
        s->winSpread = AbsDifference (s->acc, s->winAccStart);
        if (s->winSpread > s->minStep)
        {
            return Lock (s);
        }
        s->undoing = 0;
        s->appliedSum = 0;
        {
            /* Taken before the window reset, which forgets the window's lowest fill. */
            const LONG correction = ClampCorrection (s, (LONG64) s->targetMin - (LONG64) s->winMinUsed);
            WindowReset (s);
            s->correction = correction;
        }
        s->corrFrame = s->frames;
        s->state = SearchVerifyCorrecting;
        return FALSE;
    }

    /* Measuring after a correction from verifying. */
    s->state8Frames += 1;
    WindowUpdate (s, frame->fill);
    if (!(((s->windowSaved && s->acc <= s->savedWinMinAcc) || s->state8Frames >= 1536) && s->winMinUsed != TRACKING_NONE))
    {
        return FALSE;
    }
    if (s->winMinUsed >= s->lowFill && s->winMinUsed <= s->highFill)
    {
        s->periodMinFill = s->winMinUsed;
        EnterHold (s);
        return FALSE;
    }
    s->undoing = 1;
    WindowReset (s);
    s->correction = ClampCorrection (s, -(LONG64) s->appliedSum);
    s->corrFrame = s->frames;
    if (s->correction != 0)
    {
        s->state = SearchVerifyCorrecting;
    }
    else
    {
        EnterHold (s);
    }
    return FALSE;
}

static BOOLEAN WindowStep (PLATENCY_STATE s, const FRAME_RECORD* frame, ULONG step)
{
    LONG target;

    if (frame->irregular || (s->state != SearchWindow && frame->fill < frame->nominal))
    {
        RestartWindows (s);
        WindowReset (s);
        return FALSE;
    }
    if (s->state == SearchWindowCorrecting || (s->winFrames == 0 && step == 0))
    {
        return FALSE;
    }
    WindowUpdate (s, frame->fill);
    if (step > 0)
    {
        s->winWrites += 1;
    }
    if (s->winFrames < 480 || s->winWrites < 3 || step == 0 || (s->jitter && step == s->minStep && s->winFrames < 2048))
    {
        return FALSE;
    }
    if (s->state == SearchWindowConfirming && (SettledFill (s, s->winMinUsed) || SettledAfterMisses (s, s->winMinUsed)))
    {
        s->lockFrames = s->winFrames;
        s->periodsNeededLock = 1;
        s->maxSpreadAtLock = 0;
        s->periodMinFill = s->winMinUsed;
        s->refSet = 1;
        return Lock (s);
    }
    target = (LONG) (s->lowFill + (s->highFill - s->lowFill) / 2);
    if (s->state == SearchWindowConfirming)
    {
        const LONG64 miss = (LONG64) s->winMinUsed - s->lastTarget;
        s->windowMisses += 1;
        if ((miss < 0 ? -miss : miss) < (LONG64) (s->stepLimit / 4))
        {
            target -= (LONG) miss;
        }
    }
    s->lastTarget = target;
    {
        const LONG correction = ClampCorrection (s, WindowAim (s, target));
        WindowReset (s);
        s->correction = correction;
    }
    s->corrFrame = s->frames;
    s->state = s->correction != 0 ? SearchWindowCorrecting : SearchWindowConfirming;
    return FALSE;
}

LONG LatencyStateStep (PLATENCY_STATE s, const FRAME_RECORD* frame, BOOLEAN* locked)
{
    BOOLEAN stale;
    ULONG step;

    *locked = FALSE;
    if (!s->active)
    {
        return 0;
    }
    s->frames += 1;
    stale = s->framesSinceRef >= 3072 && s->framesSinceRef >= 384ull * s->maxGap;
    if ((InPeriodStates (s) && (stale || s->frames >= s->frameLimit)) || (s->state == SearchHolding && frame->irregular))
    {
        LatencyStateStartWindow (s);
    }
    s->framesSinceRef += 1;
    if (s->framesSinceWrite != TRACKING_NONE)
    {
        s->framesSinceWrite += 1;
    }
    if (s->state == SearchHolding)
    {
        s->state9Frames += 1;
    }
    if (s->firstNominal == 0)
    {
        s->firstNominal = frame->nominal;
    }
    else if (frame->nominal != s->firstNominal)
    {
        s->nominalChanged = 1;
    }

    if (frame->irregular)
    {
        s->minUsedValid = 0;
    }
    else if (TracksLowestFill (s) && frame->fill < s->minUsed)
    {
        s->minUsed = frame->fill;
    }

    s->acc -= s->lastNominal;
    s->lastNominal = frame->nominal;
    step = (frame->writeIndex - s->lastWriteIndex) & s->mask;
    s->lastWriteIndex = frame->writeIndex & s->mask;

    if (step > 0)
    {
        s->acc += step;
        if (s->minStep == 0)
        {
            s->minStep = step;
        }
        else if (step >= 2 * s->minStep && s->framesSinceWrite <= s->maxGap)
        {
            /* Several blocks at once after a gap longer than any before are a host catching up
               after a hold-up, once; jitter is several blocks at once at the usual pace. */
            s->jitter = 1;
        }
        else if (step < s->minStep)
        {
            s->minStep = step;
        }
        if (s->framesSinceWrite != TRACKING_NONE && s->framesSinceWrite > s->maxGap)
        {
            s->maxGap = s->framesSinceWrite;
        }
        s->framesSinceWrite = 0;

        if (InPeriodStates (s) || s->state == SearchHolding)
        {
            const REFERENCE_TRACK track = { s->acc, s->ref, s->prevAcc, &s->minAcc, &s->refSpread, &s->belowRef,
                                            s->stepLimit, s->minStep };
            const REFERENCE_RESULT reference = s->refSet ? TrackReference (&track) : ReferenceNew;

            if (reference == ReferenceNew)
            {
                s->refSet = 1;
                NewReference (s);
            }
            else if (reference == ReferenceEvent)
            {
                *locked = OnReference (s);
                NewReference (s);
            }
            else if (UnreachedReference (s))
            {
                NewReference (s);
            }
        }
    }
    s->prevAcc = s->acc;

    if (s->active)
    {
        if (InVerifyStates (s))
        {
            *locked = Verify (s, frame, step);
        }
        else if (InWindowStates (s))
        {
            *locked = WindowStep (s, frame, step);
        }
        else if (s->state == SearchHolding)
        {
            ULONG64 limit = (ULONG64) s->maxGap + s->lockFrames;
            if (limit < 384)
            {
                limit = 384;
            }
            if (limit > 1536)
            {
                limit = 1536;
            }
            if (s->state9Frames >= limit)
            {
                *locked = Lock (s);
            }
        }
    }

    if (IsCorrecting (s) && !frame->irregular)
    {
        return s->correction;
    }
    return 0;
}

void LatencyStateApplied (PLATENCY_STATE s, LONG applied)
{
    if (!s->active || !IsCorrecting (s) || applied == 0)
    {
        return;
    }
    if ((applied > 0) != (s->correction > 0) || (applied > 0 ? applied > s->correction : applied < s->correction))
    {
        return;
    }
    if (s->state == SearchVerifyCorrecting)
    {
        s->appliedSum += applied;
    }
    else if (s->state == SearchWindowCorrecting)
    {
        s->windowShift += applied;
    }
    s->correction -= applied;
    if (s->correction != 0)
    {
        return;
    }
    if (s->state == SearchWindowCorrecting)
    {
        WindowReset (s);
        s->state = SearchWindowConfirming;
    }
    else if (s->state == SearchVerifyCorrecting && s->undoing)
    {
        s->undoing = 0;
        s->appliedSum = 0;
        EnterHold (s);
    }
    else if (s->state == SearchVerifyCorrecting)
    {
        WindowReset (s);
        s->state = SearchVerifyMeasuring;
    }
    else
    {
        s->state = s->corrFrame == s->frames ? SearchRemeasuring : SearchCorrected;
        PeriodReset (s);
    }
}
