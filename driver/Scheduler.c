/*
    The frame scheduler: once per packet it decides which ring words the frame carries, keeping
    the fill near what the plug-in needs. After a tracking reset the latency search runs until it
    locks; then the drift tracker follows the host clock, with the underrun re-alignment, block-size
    episodes and fall-back searches on top. Runs under spinLock for its whole length, and builds the
    packet from the words it claims before it publishes the claim.

    The block is user-writable: every control word is read once into a snapshot here, and every
    ring index is masked where it is used.
*/

#include "DroppedBlocks.h"
#include "Episode.h"

#define SEARCH_MAX_FRAMES        12000u
#define SEARCH_MAX_STALL_FRAMES  250u
#define UNDERRUN_COUNT_LIMIT     16u
#define REALIGN_GATE_FRAMES      64u
#define REALIGN_MAX_ATTEMPTS     64u
#define REALIGN_MAX_PLAYING      1000u   /* frames of a hold-up and of skipping its silence after */
#define REALIGN_MAX_SKIP         512
#define OVERRUN_MARGIN           144u

typedef enum _REALIGN_RESULT { RealignNone, RealignAligned, RealignFailed } REALIGN_RESULT;

typedef struct _BLOCK_SNAPSHOT
{
    ULONG hostCode;
    ULONG requestId;
    ULONG requestAck;
    ULONG requestEcho;
    ULONG requestOffset;
    BOOLEAN transportRunning;
    ULONG writeIndex;
    ULONG readIndex;
    ULONG used;
    ULONG targetFill;
} BLOCK_SNAPSHOT;

static void TakeSnapshot (SharedSyncBlock* block, BLOCK_SNAPSHOT* snapshot)
{
    snapshot->hostCode = BlockRead (&block->hostCode);
    snapshot->requestId = BlockRead (&block->blockSizeRequestId);
    snapshot->requestAck = BlockRead (&block->blockSizeRequestAck);
    snapshot->requestEcho = BlockRead (&block->blockSizeRequestEcho);
    snapshot->requestOffset = BlockRead (&block->blockSizeRequestOffset);
    snapshot->transportRunning = BlockRead (&block->transportRunning) != 0;
    if (BlockRead (&block->transportEvent) != TRANSPORT_EVENT_NONE)
    {
        BlockWrite (&block->transportEvent, TRANSPORT_EVENT_NONE);
    }
    snapshot->writeIndex = BlockRead (&block->writeIndex) & SHARED_RING_MASK;
    snapshot->readIndex = BlockRead (&block->readIndex) & SHARED_RING_MASK;
    snapshot->used = SHARED_RING_USED (snapshot->writeIndex, snapshot->readIndex);
    snapshot->targetFill = BlockRead (&block->targetFill);
}

static BOOLEAN UsesBlockSizeRequests (ULONG hostCode)
{
    return hostCode == 3 || hostCode == DEVICE_HOST_REAPER;
}

static BOOLEAN RingWordsEmpty (const SharedSyncBlock* block, ULONG start, ULONG count)
{
    ULONG index;

    for (index = 0; index < count; ++index)
    {
        if (block->ring[(start + index) & SHARED_RING_MASK] != SYNC_WORD_EMPTY)
        {
            return FALSE;
        }
    }
    return TRUE;
}

static ULONG LeadingEmptyWords (const SharedSyncBlock* block, ULONG start, ULONG limit)
{
    ULONG count = 0;

    while (count < limit && block->ring[(start + count) & SHARED_RING_MASK] == SYNC_WORD_EMPTY)
    {
        count += 1;
    }
    return count;
}

/* How this frame's words are chosen: one path per frame, fixed before the trackers step. */
typedef enum _FRAME_PATH
{
    FramePathEpisode,                    /* a block-size episode steers the fill */
    FramePathSearch,                     /* a latency search after an irregular frame or a failed re-alignment */
    FramePathSkipSilence,                /* counting an underrun, or a re-alignment skipping the silence sent */
    FramePathResync,                     /* the search after a tracking reset, until it locks */
    FramePathTracking                    /* the drift tracker follows the host clock */
} FRAME_PATH;

/* The decision record the steps of one frame pass along. */
typedef struct _FRAME_PLAN
{
    BLOCK_SNAPSHOT snap;
    FRAME_DECISION decision;
    PREALIGN_RECORD record;              /* the re-alignment record of this host */
    FRAME_PATH path;
    BOOLEAN resync;                      /* the tracking was reset and the search has not locked */
    BOOLEAN tfValid;
    BOOLEAN countingUnderrun;
    REALIGN_RESULT realign;
    LONG skip;                           /* the re-alignment's skip when aligned */
    BOOLEAN squeeze;                     /* skipped words are empty words from among the frame's */
    BOOLEAN retimedUnit;                 /* the host and the bound unit are the pair that re-times */
    BOOLEAN retime;
    RETIME_CLOCK newClock;
    RETIME_TIMING timing;
    ULONG retimeCount;
    LONG accepted;                       /* the drift step the re-timing clock accepted */
    LONG drift;                          /* the drift step N */
    LONG correction;                     /* the latency correction O */
    LONG applied;                        /* of the correction, what the claim carried out */
    ULONG heldBack;                      /* the take's last words, a group's first, left in the ring */
    ULONG returned;                      /* held words of earlier frames this take carries */
    BOOLEAN locked;
} FRAME_PLAN;

static BOOLEAN ResyncFlagSet (PDEVICE_CONTEXT deviceContext)
{
    return InterlockedCompareExchange (&deviceContext->resyncFlag, 0, 0) != 0;
}

static void BeginFrame (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, FRAME_PLAN* plan)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;

    plan->decision.ringStart = -1;
    plan->decision.startFrame = ++tracking->lastStartFrame;
    plan->decision.slots = NominalSlots (deviceContext->is44k, plan->decision.startFrame);
    TakeSnapshot (block, &plan->snap);

    if ((LONG) plan->snap.targetFill != InterlockedCompareExchange (&deviceContext->targetFillCopy, 0, 0))
    {
        InterlockedExchange (&deviceContext->targetFillCopy, (LONG) plan->snap.targetFill);
        ResetStreamTracking (deviceContext, plan->snap.writeIndex);
    }
}

static void AnswerBlockSizeRequest (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, const BLOCK_SNAPSHOT* snap)
{
    if (!UsesBlockSizeRequests (snap->hostCode) || snap->requestId == 0 || snap->requestId == snap->requestAck)
    {
        return;
    }
    if (ResyncFlagSet (deviceContext))
    {
        BlockWrite (&block->syncStatus, SYNC_STATUS_TRACKING_RESET);
    }
    else
    {
        EpisodeStart (&deviceContext->tracking, snap->requestId, snap->targetFill, snap->writeIndex);
        BlockWrite (&block->syncStatus, SYNC_STATUS_EPISODE_STARTED);
    }
    BlockWrite (&block->blockSizeRequestAck, snap->requestId);
}

/* Silence sent while a stopped host let the ring run dry, handed to the re-alignment when it plays. */
static void CountUnderrun (PSTREAM_TRACKING tracking, FRAME_PLAN* plan)
{
    const BLOCK_SNAPSHOT* snap = &plan->snap;

    if (!tracking->episode.active)
    {
        if (tracking->silenceWords == 0 && snap->used >= STREAM_WORDS_PER_FRAME)
        {
            tracking->underrunFrames = 0;
        }
        if (tracking->underrunFrames >= UNDERRUN_COUNT_LIMIT || (snap->transportRunning && tracking->underrunFrames > 0))
        {
            tracking->otherRecord.pendingSkip = (LONG) tracking->silenceWords;
            tracking->otherRecord.attempts = tracking->underrunFrames;
            tracking->otherRecord.holdUp = FALSE;
            tracking->otherRecord.returned = FALSE;
            tracking->silenceWords = 0;
            tracking->underrunFrames = 0;
        }
    }
    plan->countingUnderrun = UsesBlockSizeRequests (snap->hostCode) && !snap->transportRunning && !plan->resync
                             && !tracking->episode.active && tracking->otherRecord.attempts == 0
                             && tracking->searchFrames == 0
                             && (snap->used < STREAM_WORDS_PER_FRAME || tracking->underrunFrames > 0)
                             && tracking->underrunFrames < UNDERRUN_COUNT_LIMIT;
    if (plan->countingUnderrun)
    {
        tracking->underrunFrames += 1;
    }
}

/* The transport start gate of the Cubase family: a re-alignment may start only in the first frames
   after the transport started. */
static BOOLEAN UpdateStartGate (PREALIGN_RECORD record, const BLOCK_SNAPSHOT* snap)
{
    const BOOLEAN gate = snap->hostCode == DEVICE_HOST_CUBASE && snap->transportRunning;

    if (gate && !record->prevGate)
    {
        record->gateCountdown = REALIGN_GATE_FRAMES;
    }
    else if (record->gateCountdown > 0)
    {
        record->gateCountdown -= 1;
    }
    record->prevGate = gate;
    return gate;
}

/* The skip of one re-alignment frame: the words beyond this frame's, at most what is pending. */
static LONG RealignSkip (const REALIGN_RECORD* record, const FRAME_PLAN* plan)
{
    const LONG beyond = (LONG) plan->snap.used - (LONG) plan->decision.slots - 49;
    LONG skip = beyond > 0 ? beyond : 0;

    if (record->pendingSkip < skip)
    {
        skip = record->pendingSkip > 0 ? record->pendingSkip : 0;
    }
    return skip > REALIGN_MAX_SKIP ? REALIGN_MAX_SKIP : skip;
}

/* At a transport start the ring holds nothing but silence until the plug-in's first words: one of
   them here means this is no start. */
static REALIGN_RESULT RealignAtTransportStart (SharedSyncBlock* block, const FRAME_PLAN* plan)
{
    const BLOCK_SNAPSHOT* snap = &plan->snap;
    const ULONG look = (plan->skip < plan->record->pendingSkip || snap->used < plan->decision.slots)
                           ? (ULONG) plan->skip + 1 + plan->decision.slots
                           : (ULONG) plan->skip;

    if (!RingWordsEmpty (block, snap->readIndex, snap->used < look ? snap->used : look))
    {
        return RealignFailed;
    }
    BlockWrite (&block->syncStatus, SYNC_STATUS_EPISODE_STARTED);
    return RealignAligned;
}

/*
    How many words beyond the frame's may go with it when empty words are squeezed out: at most
    limit and at most the frame's own count (ticks come at most twice as fast as played), keeping
    one empty word spare for a drift step.
*/
static ULONG SqueezableWords (const SharedSyncBlock* block, ULONG start, ULONG slots, ULONG limit)
{
    ULONG empty = 0;
    ULONG extra = 0;
    ULONG index;

    if (limit > slots)
    {
        limit = slots;
    }
    for (index = 0; index < slots + limit; ++index)
    {
        empty += block->ring[(start + index) & SHARED_RING_MASK] == SYNC_WORD_EMPTY ? 1 : 0;
        if (index + 1 > slots && empty >= index + 1 - slots + 1)
        {
            extra = index + 1 - slots;
        }
    }
    return extra;
}

/* The host stopped writing: note where, and how long ago its last write came. */
static void StartHoldUp (PREALIGN_RECORD record, const DRIFT_TRACKER* tracker, const FRAME_PLAN* plan)
{
    const ULONG framesSinceWrite = tracker->framesSinceWrite < REALIGN_MAX_PLAYING ? tracker->framesSinceWrite : 0;

    record->holdUp = TRUE;
    record->holdUpWriteIndex = plan->snap.writeIndex;
    record->holdUpSlots = framesSinceWrite * plan->decision.slots;
}

/* The most words a host playing in real time writes by one frame's end: the block that came back and
   those that fall due within the frame. */
static LONG BlocksWithinAFrame (LONG blockWords, ULONG slots)
{
    return blockWords > 0 ? blockWords * (1 + ((LONG) slots + blockWords - 1) / blockWords) : 0;
}

/* Silence the host will never make up (or words skipped beyond it) stays out of the drift tracker's
   progress accumulator for good: it is no drift, so the tracker's zero moves with it. */
static void SettleOwed (PREALIGN_RECORD record, PDRIFT_TRACKER tracker, LONG owed)
{
    if (owed != record->pendingSkip)
    {
        DriftTrackerMoveZero (tracker, (LONG64) owed - record->pendingSkip);
        record->pendingSkip = owed;
    }
}

/*
    While the host's writes stay away the silence sent is owed. When they come back, how late they
    are against the time passed since the last write decides how much of it: a host that caught up
    wrote several blocks at once, every word of them late by the silence; a single block is late by
    no more than it came after its time (an on-time block into a ring run too low owes nothing);
    a host that dropped blocks (a whole block or more missing) owes the silence less their words,
    and where their words outweigh the silence its words came back early: they wait (owed < 0).
*/
static void FollowHoldUp (PREALIGN_RECORD record, PDRIFT_TRACKER tracker, const FRAME_PLAN* plan)
{
    const ULONG written = (plan->snap.writeIndex - record->holdUpWriteIndex) & SHARED_RING_MASK;
    const LONG blockWords = (LONG) plan->snap.targetFill;
    LONG late;
    LONG owed;

    record->holdUpSlots += plan->decision.slots;
    if (written == 0)
    {
        return;
    }
    late = (LONG) record->holdUpSlots - (LONG) written;
    if ((LONG) written > BlocksWithinAFrame (blockWords, plan->decision.slots))
    {
        owed = record->pendingSkip;   /* more than a host playing in real time brings: caught up */
    }
    else if (blockWords > 0 && late >= blockWords)
    {
        const LONG dropped = late / blockWords * blockWords;

        owed = record->pendingSkip - dropped;
        StartDropCheck (&record->dropCheck, &record->steadyFill, dropped, (ULONG) blockWords, plan->decision.slots);
    }
    else if ((LONG) written > blockWords)
    {
        owed = record->pendingSkip;
    }
    else
    {
        const LONG lateWithin = late + (LONG) plan->decision.slots / 2;   /* the frames place writes within one */

        owed = lateWithin < record->pendingSkip ? lateWithin : record->pendingSkip;
        owed = owed > 0 ? owed : 0;
    }
    SettleOwed (record, tracker, owed);
    record->holdUp = FALSE;
    record->returned = TRUE;
}

/* The dropped blocks the fill shows beyond those counted become words the host does not owe;
   TRUE when there were any. */
static BOOLEAN CorrectDroppedBlocks (PREALIGN_RECORD record, PDRIFT_TRACKER tracker)
{
    const LONG more = EndDropCheck (&record->dropCheck);

    if (more == 0)
    {
        return FALSE;
    }
    SettleOwed (record, tracker, record->pendingSkip - more);
    return TRUE;
}

/* A playing stream's re-alignment frame: empty words squeezed out from among its words while
   silence is owed; while the words came back early, as many of them held back (a negative skip). */
static LONG PlayingRealignSkip (const SharedSyncBlock* block, const REALIGN_RECORD* record, const FRAME_PLAN* plan)
{
    const LONG slots = (LONG) plan->decision.slots;

    if (record->pendingSkip < 0)
    {
        return record->pendingSkip > -slots ? record->pendingSkip : -slots;
    }
    return (LONG) SqueezableWords (block, plan->snap.readIndex, plan->decision.slots, (ULONG) plan->skip);
}

/* Re-alignment after an underrun: skip as many empty words as silence went out (for a playing
   stream, as much of it as the returning words are late). */
static void DecideRealignment (PSTREAM_TRACKING tracking, SharedSyncBlock* block, FRAME_PLAN* plan)
{
    const BLOCK_SNAPSHOT* snap = &plan->snap;
    PREALIGN_RECORD record = snap->hostCode == DEVICE_HOST_CUBASE ? &tracking->codeFiveRecord : &tracking->otherRecord;
    const BOOLEAN gate = UpdateStartGate (record, snap);

    plan->record = record;
    plan->realign = RealignNone;
    plan->skip = 0;
    if (plan->resync || !tracking->driftTracker.active || !(snap->hostCode == DEVICE_HOST_CUBASE || plan->tfValid)
        || tracking->episode.active || plan->countingUnderrun || tracking->searchFrames != 0)
    {
        record->gateCountdown = 0;
        record->attempts = 0;
        record->pendingSkip = 0;
        record->holdUp = FALSE;
        record->returned = FALSE;
        RtlZeroMemory (&record->steadyFill, sizeof (record->steadyFill));
        RtlZeroMemory (&record->dropCheck, sizeof (record->dropCheck));
        return;
    }
    if (record->attempts == 0 && !(snap->used < STREAM_WORDS_PER_FRAME && (!gate || record->gateCountdown > 0)))
    {
        NoteSteadyFill (&record->steadyFill, snap->used);
        return;
    }
    if (record->attempts == 0 && snap->hostCode != DEVICE_HOST_CUBASE)
    {
        DriftTrackerForgetSinceWrite (&tracking->driftTracker);
        StartHoldUp (record, &tracking->driftTracker, plan);
        record->pendingSkip += (LONG) tracking->heldGroupWords;   /* they were late like the silence */
        tracking->heldGroupWords = 0;
    }
    record->attempts += 1;
    if (record->holdUp)
    {
        FollowHoldUp (record, &tracking->driftTracker, plan);
    }
    if (DropCheckRuns (&record->dropCheck)
        && WatchDropCheck (&record->dropCheck, (LONG) snap->used - record->pendingSkip))
    {
        CorrectDroppedBlocks (record, &tracking->driftTracker);
    }
    if (record->attempts > (snap->hostCode == DEVICE_HOST_CUBASE ? REALIGN_MAX_ATTEMPTS : REALIGN_MAX_PLAYING))
    {
        plan->realign = RealignFailed;
        return;
    }
    plan->skip = RealignSkip (record, plan);
    if (snap->hostCode == DEVICE_HOST_CUBASE)
    {
        plan->realign = RealignAtTransportStart (block, plan);
        if (plan->realign != RealignAligned)
        {
            plan->skip = 0;
        }
        return;
    }
    /* A playing stream has ticks among the words that return: squeeze empty words out from
       between them, frame by frame, until the silence is made up, rather than giving up and
       searching anew (which leaves every later tick late by the silence sent). */
    plan->skip = PlayingRealignSkip (block, record, plan);
    plan->squeeze = TRUE;
    plan->realign = RealignAligned;
}

static BOOLEAN SearchRunsThisFrame (const STREAM_TRACKING* tracking, const FRAME_PLAN* plan)
{
    return !plan->resync && tracking->driftTracker.active && !tracking->episode.active && !plan->countingUnderrun
           && plan->realign != RealignAligned && plan->tfValid && tracking->searchFrames < SEARCH_MAX_FRAMES
           && tracking->stallFrames < SEARCH_MAX_STALL_FRAMES
           && !(plan->snap.hostCode == DEVICE_HOST_CUBASE && plan->realign == RealignFailed)
           && (tracking->searchFrames > 0 || plan->realign == RealignFailed || plan->decision.mode != FrameModeNormal);
}

static void RunSearchFrame (PSTREAM_TRACKING tracking, FRAME_PLAN* plan)
{
    if (tracking->searchFrames == 0)
    {
        LatencyStateReset (&tracking->latencyState, plan->snap.writeIndex);
        LatencyStateStartWindow (&tracking->latencyState);
        tracking->searchTaken = plan->record->pendingSkip;
        plan->record->pendingSkip = 0;
        plan->record->attempts = 0;
        plan->record->holdUp = FALSE;
        plan->record->returned = FALSE;
    }
    tracking->searchFrames += 1;
    tracking->stallFrames = plan->snap.writeIndex == tracking->driftTracker.lastWriteIndex ? tracking->stallFrames + 1 : 0;
    plan->decision.alignedCopy = TRUE;
    plan->decision.mode = FrameModeNormal;
}

/* A search that cannot go on, or an irregular frame with none to run, resets the tracking. */
static void ResetForSearch (PDEVICE_CONTEXT deviceContext, FRAME_PLAN* plan)
{
    if (!plan->resync)
    {
        ResetStreamTracking (deviceContext, plan->snap.writeIndex);
        LatencyStateStartWindow (&deviceContext->tracking.latencyState);
        plan->resync = TRUE;
    }
}

/*
    While the search after a tracking reset measures over windows, a fill above the overrun limit
    is a late block caught up with the next, or a frame serviced late that saw the next blocks
    early, on a level the search is still setting. A host whose lateness spans more than the words
    between the underrun and overrun limits (for small blocks a block, a frame and a few ms are
    more than 2 x targetFill + 96) would otherwise drop words and restart the window at every such
    peak, and no window would finish. A ring without room for the host's next block stays an overrun.
*/
static BOOLEAN SearchSteersHighFill (const STREAM_TRACKING* tracking, const FRAME_PLAN* plan)
{
    return plan->resync && plan->tfValid && LatencyStateSteersHighFill (&tracking->latencyState);
}

/* Frame mode and path; the mode is computed in 64 bits because targetFill comes from user mode. */
static void ChooseFramePath (PDEVICE_CONTEXT deviceContext, FRAME_PLAN* plan)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;
    const ULONG64 overrunLimit = 2ull * plan->snap.targetFill + OVERRUN_MARGIN;
    const BOOLEAN skipping = plan->countingUnderrun || plan->realign == RealignAligned;

    plan->decision.alignedCopy = tracking->episode.active || (plan->realign == RealignAligned && !plan->squeeze);
    plan->decision.alignedSlots = plan->decision.slots;
    plan->decision.mode = plan->snap.used < STREAM_WORDS_PER_FRAME ? FrameModeUnderrun
                          : ((ULONG64) plan->snap.used > overrunLimit ? FrameModeOverrun : FrameModeNormal);
    if (plan->decision.mode == FrameModeOverrun && SearchSteersHighFill (tracking, plan))
    {
        plan->decision.mode = FrameModeNormal;
    }

    if (SearchRunsThisFrame (tracking, plan))
    {
        RunSearchFrame (tracking, plan);
        plan->path = FramePathSearch;
        return;
    }
    if (tracking->episode.active || skipping)
    {
        plan->decision.mode = FrameModeNormal;
        plan->path = tracking->episode.active ? FramePathEpisode : FramePathSkipSilence;
        return;
    }
    if (tracking->searchFrames > 0 || plan->realign == RealignFailed)
    {
        if (plan->decision.mode == FrameModeNormal)
        {
            plan->decision.mode = FrameModeUnderrun;
        }
        ResetForSearch (deviceContext, plan);
    }
    else if (plan->decision.mode != FrameModeNormal)
    {
        ResetForSearch (deviceContext, plan);
    }
    plan->path = plan->resync ? FramePathResync : FramePathTracking;
}

/* The unit is the one read at binding: the block's copy of its model is the client's to scribble on. */
static BOOLEAN RetimedUnit (const DEVICE_CONTEXT* deviceContext, const BLOCK_SNAPSHOT* snap)
{
    return snap->hostCode == DEVICE_HOST_REASON && deviceContext->modelIndex == DEVICE_MODEL_OSTRO_II;
}

/* Fixed-point re-timing, for the one host and unit that need it, while the tracker runs alone. */
static void DecideRetiming (PDEVICE_CONTEXT deviceContext, FRAME_PLAN* plan)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;
    const BLOCK_SNAPSHOT* snap = &plan->snap;

    plan->retimedUnit = RetimedUnit (deviceContext, snap);
    plan->retime = plan->retimedUnit && plan->path == FramePathTracking && tracking->driftTracker.active
                   && plan->decision.mode == FrameModeNormal && snap->used >= plan->decision.slots + 2;
    if (!plan->retime && (tracking->retimeClock.backlog != 0 || tracking->retimeClock.phase != 0))
    {
        DriftTrackerShift (&tracking->driftTracker, -(LONG64) tracking->retimeClock.backlog);
        tracking->retimeClock.backlog = 0;
        tracking->retimeClock.phase = 0;
    }
}

static LONG StepEpisode (PSTREAM_TRACKING tracking, const FRAME_PLAN* plan)
{
    EPISODE_INPUT input;

    input.slots = plan->decision.slots;
    input.writeIndex = plan->snap.writeIndex;
    input.used = plan->snap.used;
    input.targetFill = plan->snap.targetFill;
    input.requestEcho = plan->snap.requestEcho;
    input.requestOffset = plan->snap.requestOffset;
    return EpisodeStep (tracking, &input);
}

/*
    The fill the drift tracker judges: the ring's, less what the re-timing clock has still to take
    beyond nominal frames. Words it has still to withhold count as withheld, or the tracker would ask
    again for steps already granted; yet until then the ring holds that many words fewer, all on the
    underrun side while the host's clock runs slow (the tracker's last plan withheld words). There a
    margin as large as the clock owes at most (Retime.c) keeps late blocks as far from an underrun as
    without re-timing.
*/
#define RETIME_SLOW_HOST_MARGIN 16

static ULONG TrackedFill (const STREAM_TRACKING* tracking, const FRAME_PLAN* plan)
{
    LONG64 fill = (LONG64) plan->snap.used - tracking->retimeClock.backlog;

    if (plan->retimedUnit && tracking->driftTracker.stepDirection > 0)
    {
        fill -= RETIME_SLOW_HOST_MARGIN;
    }
    return fill > 0 ? (ULONG) fill : 0;
}

/* The drift step and the latency correction, by path. */
static void StepTrackers (PSTREAM_TRACKING tracking, FRAME_PLAN* plan)
{
    const ULONG slots = plan->decision.slots;
    const ULONG writeIndex = plan->snap.writeIndex;
    FRAME_RECORD frame;

    frame.nominal = slots;
    frame.writeIndex = writeIndex;
    frame.fill = plan->snap.used;
    frame.irregular = FALSE;
    plan->drift = 0;
    plan->correction = 0;
    plan->locked = FALSE;
    switch (plan->path)
    {
    case FramePathEpisode:
        plan->correction = StepEpisode (tracking, plan);
        plan->drift = DriftTrackerSkip (&tracking->driftTracker, slots, writeIndex);
        break;
    case FramePathSearch:
        plan->correction = LatencyStateStep (&tracking->latencyState, &frame, &plan->locked);
        plan->drift = DriftTrackerSkip (&tracking->driftTracker, slots, writeIndex);
        break;
    case FramePathSkipSilence:
        plan->correction = -plan->skip;
        /* A playing stream's re-alignment hands back exactly the silence it sent (what it forgives
           moves the tracker's zero), so the tracker's window and run go on; only the fill, off by
           the silence still owed, is not the tracker's to see. */
        plan->drift = plan->squeeze ? DriftTrackerStepUnseen (&tracking->driftTracker, slots, writeIndex)
                                    : DriftTrackerSkip (&tracking->driftTracker, slots, writeIndex);
        break;
    case FramePathResync:
        frame.irregular = plan->decision.mode != FrameModeNormal;
        plan->correction = LatencyStateStep (&tracking->latencyState, &frame, &plan->locked);
        break;
    case FramePathTracking:
        frame.fill = TrackedFill (tracking, plan);
        frame.irregular = plan->decision.mode != FrameModeNormal;
        plan->drift = DriftTrackerStep (&tracking->driftTracker, &frame);
        break;
    }
}

/*
    How many of limit words beyond a frame's slots the frame can take with every non-empty word kept:
    the copy squeezes out empty words only, and would lose the words past its slots from the end.
*/
static ULONG LosslessExtraWords (const SharedSyncBlock* block, ULONG start, ULONG slots, ULONG limit)
{
    ULONG nonEmpty = 0;
    ULONG index;

    for (index = 0; index < slots + limit; ++index)
    {
        if (block->ring[(start + index) & SHARED_RING_MASK] == SYNC_WORD_EMPTY)
        {
            continue;
        }
        if (nonEmpty == slots)
        {
            return index - slots;
        }
        nonEmpty += 1;
    }
    return limit;
}

/* Extra words a negative correction may take beyond the frame's. */
static ULONG ExtraWords (SharedSyncBlock* block, const FRAME_PLAN* plan)
{
    const ULONG alignedSlots = plan->decision.alignedSlots;
    const ULONG room = plan->snap.used > alignedSlots ? plan->snap.used - alignedSlots : 0;
    ULONG wanted = (ULONG) -(LONG64) plan->correction;

    if (plan->path == FramePathSearch && wanted > alignedSlots)
    {
        wanted = alignedSlots;
    }
    if (plan->path == FramePathEpisode || plan->path == FramePathSearch)
    {
        /* Only silence may be skipped here: the words behind it are the plug-in's. */
        return LeadingEmptyWords (block, plan->snap.readIndex, wanted < room ? wanted : room);
    }
    if (plan->path == FramePathResync)
    {
        /* A host that plays on through a reset has its words in the ring: what this frame cannot
           carry stays for the next, the search goes on with the rest of its correction. */
        return LosslessExtraWords (block, plan->snap.readIndex, alignedSlots, wanted < room ? wanted : room);
    }
    return wanted < room ? wanted : room;
}

/* How many words the frame takes: its slots less the drift step, with the correction on top. */
static void SizeTheTake (PSTREAM_TRACKING tracking, SharedSyncBlock* block, FRAME_PLAN* plan)
{
    PFRAME_DECISION decision = &plan->decision;

    decision->alignedSlots = (ULONG) ((LONG) decision->slots - plan->drift);
    decision->takeWords = decision->alignedSlots;
    plan->applied = 0;
    if (plan->correction > 0)
    {
        plan->applied = plan->correction < (LONG) decision->alignedSlots ? plan->correction : (LONG) decision->alignedSlots;
        decision->takeWords -= (ULONG) plan->applied;
    }
    else if (plan->correction < 0)
    {
        const ULONG extra = ExtraWords (block, plan);

        decision->takeWords += extra;
        plan->applied = -(LONG) extra;
    }

    plan->newClock.phase = 0;
    plan->newClock.backlog = 0;
    plan->timing.offset = 0;
    plan->timing.span = 0;
    plan->retimeCount = 0;
    plan->accepted = 0;
    if (plan->retime)
    {
        plan->retimeCount = StepFixedPointClock (&tracking->retimeClock, &plan->newClock, &plan->timing, block->ring,
                                                 plan->snap.readIndex, SHARED_RING_MASK, plan->snap.used, decision->slots,
                                                 plan->drift, &plan->accepted);
        decision->takeWords = plan->retimeCount != 0 ? plan->retimeCount : decision->slots;
        decision->retimeOffset = plan->timing.offset;
    }
}

/* Where a frame holds no drift step and no other layout, its words go out in plain order. */
static BOOLEAN PlainFrame (const FRAME_PLAN* plan)
{
    return plan->decision.mode == FrameModeNormal && !plan->retime && !plan->decision.alignedCopy && plan->drift == 0;
}

/*
    The plug-in's blocks reach the ring cut at any slot, inside a group too. A frame that would end
    on a group's first words while the ring holds less than the next frame beyond them, or with
    empty slots after them (a re-alignment holding words back), leaves them in the ring: those
    slots, or the next frame's silence should the ring run dry, would split the group and the unit
    would drop it. They go with the next frame that has words, late as silence would make them: a
    re-alignment owes them like silence, the tracking takes them back where empty words give way.
*/
static void KeepGroupsWhole (const DEVICE_CONTEXT* deviceContext, const SharedSyncBlock* block, FRAME_PLAN* plan)
{
    PFRAME_DECISION decision = &plan->decision;
    const ULONG nextSlots = NominalSlots (deviceContext->is44k, decision->startFrame + 1);
    ULONG open;

    plan->heldBack = 0;
    if (!PlainFrame (plan) || !(plan->path == FramePathTracking || plan->realign == RealignAligned)
        || decision->takeWords == 0 || decision->takeWords > plan->snap.used)
    {
        return;
    }
    open = OpenGroupWords (block->ring, plan->snap.readIndex, decision->takeWords);
    if (open == 0 || (plan->snap.used - decision->takeWords >= nextSlots && decision->takeWords >= decision->slots))
    {
        return;
    }
    decision->takeWords -= open;
    plan->heldBack = open;
}

/* Held group words the tracking still owes go with a later frame in place of its empty words. */
static void ReturnHeldGroupWords (PSTREAM_TRACKING tracking, const SharedSyncBlock* block, FRAME_PLAN* plan)
{
    const ULONG slots = plan->decision.slots;
    ULONG extra;

    if (plan->path != FramePathTracking)
    {
        tracking->heldGroupWords = 0;   /* a search or an episode steers by the fill alone */
        return;
    }
    if (tracking->heldGroupWords == 0 || !PlainFrame (plan) || plan->decision.takeWords != slots
        || plan->snap.used < slots + tracking->heldGroupWords)
    {
        return;
    }
    extra = SqueezableWords (block, plan->snap.readIndex, slots, tracking->heldGroupWords);
    plan->decision.takeWords += extra;
    plan->returned = extra;
}

/* What the claim left in the ring, or took back, against what the paths book. */
static void BookHeldGroupWords (PSTREAM_TRACKING tracking, FRAME_PLAN* plan)
{
    if (plan->decision.ringStart == -1)
    {
        return;
    }
    tracking->heldGroupWords -= plan->returned;
    if (plan->realign == RealignAligned)
    {
        plan->applied += (LONG) plan->heldBack;
    }
    else if (plan->path == FramePathTracking)
    {
        tracking->heldGroupWords += plan->heldBack;
    }
}

/* The packet built while the frame's words are claimed. */
typedef struct _CLAIM_COPY
{
    PFRAME_DECISION decision;
    const volatile USHORT* ring;
    USHORT* packet;
    ULONG scheduledStart;                /* the read index the re-timing clock stepped from */
    LONG retimeSpan;                     /* as scheduled; 0 when the frame is not re-timed */
    LONG retimeStep;                     /* the drift step the re-timing clock accepted */
} CLAIM_COPY;

/* Re-timing holds only for the words the clock stepped over: words claimed from another start
   (readIndex moved meanwhile) go out with a plain copy. */
static void CopyClaimedWords (PVOID context, ULONG start)
{
    const CLAIM_COPY* claim = (const CLAIM_COPY*) context;
    PFRAME_DECISION decision = claim->decision;

    decision->ringStart = (LONG) start;
    if (claim->retimeSpan != 0)
    {
        const BOOLEAN stepped = start == claim->scheduledStart;

        decision->retimeSpan = stepped ? claim->retimeSpan : 0;
        decision->driftStep = stepped ? claim->retimeStep : 0;
    }
    decision->packetWords = CopyDecidedWords (decision, claim->ring, claim->packet);
}

/* Claims the words, publishing the claim only once they are in the packet; a frame that takes
   nothing goes out as silence. */
static void ClaimFrameWords (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, USHORT* packet, FRAME_PLAN* plan)
{
    PFRAME_DECISION decision = &plan->decision;
    CLAIM_COPY claim;
    ULONG claimedStart;

    decision->driftStep = plan->retime ? 0 : plan->drift;   /* a re-timed copy sets its own */
    claim.decision = decision;
    claim.ring = block->ring;
    claim.packet = packet;
    claim.scheduledStart = plan->snap.readIndex;
    claim.retimeSpan = plan->retimeCount != 0 ? plan->timing.span : 0;
    claim.retimeStep = plan->accepted;
    if (decision->mode == FrameModeNormal
        && ClaimRingWords (block, plan->snap.writeIndex, decision->takeWords, CopyClaimedWords, &claim, &claimedStart))
    {
        if (claim.retimeSpan != 0)
        {
            if (claimedStart != plan->snap.readIndex)
            {
                ResetStreamTracking (deviceContext, plan->snap.writeIndex);
            }
            else
            {
                deviceContext->tracking.retimeClock = plan->newClock;
            }
        }
        return;
    }
    if (decision->mode == FrameModeNormal)
    {
        decision->alignedSlots = decision->slots;
    }
    decision->ringStart = -1;
    decision->retimeSpan = 0;
    decision->driftStep = 0;
    plan->applied = 0;
}

/* Whether the frame's words after the re-alignment's skip are all empty. Claimed words are read
   from the packet: the plug-in may already have written their ring slots again. */
static BOOLEAN FrameWordsEmpty (const SharedSyncBlock* block, const USHORT* packet, const FRAME_PLAN* plan)
{
    ULONG index;

    if (plan->decision.ringStart == -1)
    {
        return RingWordsEmpty (block, plan->snap.readIndex + (ULONG) plan->skip, plan->decision.alignedSlots);
    }
    for (index = 0; index < plan->decision.packetWords; ++index)
    {
        if (packet[index] != SYNC_WORD_EMPTY)
        {
            return FALSE;
        }
    }
    return TRUE;
}

/* The words sent or skipped against what the re-alignment still owes. */
static void FinishRealignment (PSTREAM_TRACKING tracking, SharedSyncBlock* block, const USHORT* packet,
                               const FRAME_PLAN* plan)
{
    PREALIGN_RECORD record = plan->record;

    if (record->gateCountdown > 0 && !FrameWordsEmpty (block, packet, plan))
    {
        record->gateCountdown = 0;
    }
    if (plan->realign != RealignAligned)
    {
        return;
    }
    record->pendingSkip += plan->decision.ringStart == -1 ? (LONG) plan->decision.slots : plan->applied;
    if (record->returned && plan->decision.ringStart == -1)
    {
        /* The ring ran dry again while skipping: a count of dropped blocks short by one skips a
           block too many, and the check says so at once; otherwise the host's blocks come at a
           new phase, and the fill it leaves is all there is to play from. */
        if (!CorrectDroppedBlocks (record, &tracking->driftTracker))
        {
            SettleOwed (record, &tracking->driftTracker, 0);
        }
    }
    if (!record->holdUp && record->pendingSkip <= 0 && !(record->pendingSkip < 0 && record->returned)
        && !DropCheckRuns (&record->dropCheck))
    {
        SettleOwed (record, &tracking->driftTracker, 0);
        RtlZeroMemory (&record->steadyFill, sizeof (record->steadyFill));
        record->attempts = 0;
        record->returned = FALSE;
        if (plan->snap.hostCode == DEVICE_HOST_CUBASE)
        {
            BlockWrite (&block->syncStatus, SYNC_STATUS_COMPLETED);
        }
    }
}

static void FinishEpisodeFrame (PSTREAM_TRACKING tracking, SharedSyncBlock* block, const FRAME_PLAN* plan)
{
    PBLOCK_SIZE_EPISODE episode = &tracking->episode;

    EpisodeEnd (tracking, plan->applied, plan->decision.ringStart == -1 ? plan->decision.alignedSlots : 0);
    DriftTrackerConfirm (&tracking->driftTracker, plan->decision.driftStep);
    if (episode->done)
    {
        DriftTrackerShift (&tracking->driftTracker, episode->searchStarted ? -episode->totalTaken : episode->offset);
        tracking->underrunFrames = 0;
        BlockWrite (&block->syncStatus, SYNC_STATUS_COMPLETED);
    }
    else if (episode->fallback)
    {
        BlockWrite (&block->syncStatus, SYNC_STATUS_FALLBACK_SEARCH);
    }
}

static void FinishSearchFrame (PSTREAM_TRACKING tracking, const FRAME_PLAN* plan)
{
    LatencyStateApplied (&tracking->latencyState, plan->applied);
    DriftTrackerConfirm (&tracking->driftTracker, plan->decision.driftStep);
    tracking->searchTaken += plan->decision.ringStart == -1 ? (LONG) plan->decision.slots : plan->applied;
    if (plan->locked)
    {
        DriftTrackerShift (&tracking->driftTracker, -(LONG64) tracking->searchTaken);
        tracking->searchFrames = 0;
        tracking->stallFrames = 0;
        tracking->searchTaken = 0;
    }
}

static void FinishResyncFrame (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, const FRAME_PLAN* plan)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;

    LatencyStateApplied (&tracking->latencyState, plan->applied);
    if (plan->locked)
    {
        if (!DriftTrackerSeed (&tracking->driftTracker, &tracking->latencyState))
        {
            DriftTrackerReset (&tracking->driftTracker);
        }
        tracking->silenceWords = 0;
        InterlockedExchange (&deviceContext->resyncFlag, 0);
        BlockWrite (&block->resyncing, 0);
    }
}

/* Bookkeeping by path. */
static void KeepBooks (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, const FRAME_PLAN* plan)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;

    switch (plan->path)
    {
    case FramePathEpisode:
        FinishEpisodeFrame (tracking, block, plan);
        break;
    case FramePathSearch:
        FinishSearchFrame (tracking, plan);
        break;
    case FramePathResync:
        FinishResyncFrame (deviceContext, block, plan);
        break;
    case FramePathSkipSilence:
    case FramePathTracking:
        DriftTrackerConfirm (&tracking->driftTracker, plan->decision.driftStep);
        if (plan->countingUnderrun && plan->decision.ringStart == -1)
        {
            tracking->silenceWords += plan->decision.slots;
        }
        break;
    }
}

FRAME_DECISION ScheduleFrame (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, USHORT* packet)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;
    FRAME_PLAN plan;

    RtlZeroMemory (&plan, sizeof (plan));

    WdfSpinLockAcquire (deviceContext->spinLock);

    BeginFrame (deviceContext, block, &plan);
    AnswerBlockSizeRequest (deviceContext, block, &plan.snap);
    plan.resync = ResyncFlagSet (deviceContext);
    CountUnderrun (tracking, &plan);
    plan.tfValid = plan.snap.targetFill >= 1 && plan.snap.targetFill <= SHARED_RING_MAX_USED - 1
                   && plan.snap.used <= SHARED_RING_MAX_USED - plan.snap.targetFill;
    DecideRealignment (tracking, block, &plan);
    ChooseFramePath (deviceContext, &plan);
    DecideRetiming (deviceContext, &plan);
    StepTrackers (tracking, &plan);
    SizeTheTake (tracking, block, &plan);
    ReturnHeldGroupWords (tracking, block, &plan);
    KeepGroupsWhole (deviceContext, block, &plan);
    ClaimFrameWords (deviceContext, block, packet, &plan);
    BookHeldGroupWords (tracking, &plan);
    FinishRealignment (tracking, block, packet, &plan);
    KeepBooks (deviceContext, block, &plan);

    WdfSpinLockRelease (deviceContext->spinLock);
    return plan.decision;
}
