/*
    The frame scheduler: once per packet it decides which ring words the frame carries, keeping
    the fill near what the plug-in needs. After a tracking reset the latency search runs until it
    locks; then the drift tracker follows the host clock, with the underrun re-alignment, block-size
    episodes and fall-back searches on top. Runs under spinLock for its whole length, and builds the
    packet from the words it claims before it publishes the claim.

    The block is user-writable: every control word is read once into a snapshot here, and every
    ring index is masked where it is used.
*/

#include "Episode.h"

#define SEARCH_MAX_FRAMES        12000u
#define SEARCH_MAX_STALL_FRAMES  250u
#define UNDERRUN_COUNT_LIMIT     16u
#define REALIGN_GATE_FRAMES      64u
#define REALIGN_MAX_ATTEMPTS     64u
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
    ULONG modelIndex;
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
    snapshot->modelIndex = BlockRead (&block->modelIndex);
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

static void StartSearchWindow (PDEVICE_CONTEXT deviceContext, ULONG writeIndex)
{
    ResetStreamTracking (deviceContext, writeIndex);
    LatencyStateStartWindow (&deviceContext->tracking.latencyState);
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

FRAME_DECISION ScheduleFrame (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, USHORT* packet)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;
    PREALIGN_RECORD record;
    FRAME_DECISION decision;
    BLOCK_SNAPSHOT snap;
    REALIGN_RESULT realign = RealignNone;
    RETIME_CLOCK newClock = { 0, 0 };
    RETIME_TIMING timing = { 0, 0 };
    FRAME_RECORD frame;
    BOOLEAN resync, tfValid, countingUnderrun, gate, searchNow, retime, episodePath, locked = FALSE;
    ULONG64 overrunLimit;
    ULONG retimeCount = 0;
    LONG skip = 0, drift = 0, correction = 0, applied = 0, accepted = 0;

    RtlZeroMemory (&decision, sizeof (decision));
    decision.ringStart = -1;

    WdfSpinLockAcquire (deviceContext->spinLock);

    decision.startFrame = ++tracking->lastStartFrame;
    decision.slots = NominalSlots (deviceContext->is44k, decision.startFrame);
    TakeSnapshot (block, &snap);

    if ((LONG) snap.targetFill != InterlockedCompareExchange (&deviceContext->targetFillCopy, 0, 0))
    {
        InterlockedExchange (&deviceContext->targetFillCopy, (LONG) snap.targetFill);
        ResetStreamTracking (deviceContext, snap.writeIndex);
    }

    /* Block-size request. */
    if (UsesBlockSizeRequests (snap.hostCode) && snap.requestId != 0 && snap.requestId != snap.requestAck)
    {
        if (InterlockedCompareExchange (&deviceContext->resyncFlag, 0, 0) != 0)
        {
            BlockWrite (&block->syncStatus, SYNC_STATUS_TRACKING_RESET);
        }
        else
        {
            EpisodeStart (tracking, snap.requestId, snap.targetFill, snap.writeIndex);
            BlockWrite (&block->syncStatus, SYNC_STATUS_EPISODE_STARTED);
        }
        BlockWrite (&block->blockSizeRequestAck, snap.requestId);
    }
    resync = InterlockedCompareExchange (&deviceContext->resyncFlag, 0, 0) != 0;

    /* Underrun accounting: silence sent while a stopped host let the ring run dry. */
    if (!tracking->episode.active)
    {
        if (tracking->silenceWords == 0 && snap.used >= STREAM_WORDS_PER_FRAME)
        {
            tracking->underrunFrames = 0;
        }
        if (tracking->underrunFrames >= UNDERRUN_COUNT_LIMIT || (snap.transportRunning && tracking->underrunFrames > 0))
        {
            tracking->otherRecord.pendingSkip = (LONG) tracking->silenceWords;
            tracking->otherRecord.attempts = tracking->underrunFrames;
            tracking->silenceWords = 0;
            tracking->underrunFrames = 0;
        }
    }
    countingUnderrun = UsesBlockSizeRequests (snap.hostCode) && !snap.transportRunning && !resync
                       && !tracking->episode.active && tracking->otherRecord.attempts == 0 && tracking->searchFrames == 0
                       && (snap.used < STREAM_WORDS_PER_FRAME || tracking->underrunFrames > 0)
                       && tracking->underrunFrames < UNDERRUN_COUNT_LIMIT;
    if (countingUnderrun)
    {
        tracking->underrunFrames += 1;
    }

    tfValid = snap.targetFill >= 1 && snap.targetFill <= SHARED_RING_MAX_USED - 1
              && snap.used <= SHARED_RING_MAX_USED - snap.targetFill;

    /* Re-alignment after an underrun: skip as many leading empty words as silence went out. */
    record = snap.hostCode == DEVICE_HOST_CUBASE ? &tracking->codeFiveRecord : &tracking->otherRecord;
    gate = snap.hostCode == DEVICE_HOST_CUBASE && snap.transportRunning;
    if (gate && !record->prevGate)
    {
        record->gateCountdown = REALIGN_GATE_FRAMES;
    }
    else if (record->gateCountdown > 0)
    {
        record->gateCountdown -= 1;
    }
    record->prevGate = gate;
    if (!resync && tracking->driftTracker.active && (snap.hostCode == DEVICE_HOST_CUBASE || tfValid)
        && !tracking->episode.active && !countingUnderrun && tracking->searchFrames == 0)
    {
        if (record->attempts > 0
            || (snap.used < STREAM_WORDS_PER_FRAME && (!gate || record->gateCountdown > 0)))
        {
            record->attempts += 1;
            if (record->attempts > REALIGN_MAX_ATTEMPTS)
            {
                realign = RealignFailed;
            }
            else
            {
                const LONG beyond = (LONG) snap.used - (LONG) decision.slots - 49;

                skip = beyond > 0 ? beyond : 0;
                if (record->pendingSkip < skip)
                {
                    skip = record->pendingSkip > 0 ? record->pendingSkip : 0;
                }
                if (skip > REALIGN_MAX_SKIP)
                {
                    skip = REALIGN_MAX_SKIP;
                }
                if (snap.hostCode == DEVICE_HOST_CUBASE)
                {
                    /* At a transport start the ring holds nothing but silence until the plug-in's
                       first words: one of them here means this is no start. */
                    const ULONG look = (skip < record->pendingSkip || snap.used < decision.slots)
                                           ? (ULONG) skip + 1 + decision.slots
                                           : (ULONG) skip;

                    realign = RingWordsEmpty (block, snap.readIndex, snap.used < look ? snap.used : look) ? RealignAligned
                                                                                                         : RealignFailed;
                    if (realign == RealignAligned)
                    {
                        BlockWrite (&block->syncStatus, SYNC_STATUS_EPISODE_STARTED);
                    }
                }
                else
                {
                    /* A playing stream has ticks among the words that return: skip the empty
                       words ahead of them now and the rest of the silence in later frames, rather
                       than giving up and searching anew (which leaves every later tick late by
                       the silence sent). */
                    skip = (LONG) LeadingEmptyWords (block, snap.readIndex, (ULONG) skip);
                    realign = RealignAligned;
                }
            }
        }
    }
    else
    {
        record->gateCountdown = 0;
        record->attempts = 0;
        record->pendingSkip = 0;
    }
    if (realign != RealignAligned)
    {
        skip = 0;
    }

    /* Frame mode; computed in 64 bits because targetFill comes from user mode. */
    decision.alignedCopy = tracking->episode.active || realign == RealignAligned;
    decision.alignedSlots = decision.slots;
    overrunLimit = 2ull * snap.targetFill + OVERRUN_MARGIN;
    decision.mode = snap.used < STREAM_WORDS_PER_FRAME ? FrameModeUnderrun
                    : ((ULONG64) snap.used > overrunLimit ? FrameModeOverrun : FrameModeNormal);

    /* Latency search after an irregular frame or a failed re-alignment. */
    searchNow = !resync && tracking->driftTracker.active && !tracking->episode.active && !countingUnderrun
                && realign != RealignAligned && tfValid && tracking->searchFrames < SEARCH_MAX_FRAMES
                && tracking->stallFrames < SEARCH_MAX_STALL_FRAMES
                && !(snap.hostCode == DEVICE_HOST_CUBASE && realign == RealignFailed)
                && (tracking->searchFrames > 0 || realign == RealignFailed || decision.mode != FrameModeNormal);
    if (searchNow)
    {
        if (tracking->searchFrames == 0)
        {
            LatencyStateReset (&tracking->latencyState, snap.writeIndex);
            LatencyStateStartWindow (&tracking->latencyState);
            tracking->searchTaken = record->pendingSkip;
            record->pendingSkip = 0;
            record->attempts = 0;
        }
        tracking->searchFrames += 1;
        tracking->stallFrames = snap.writeIndex == tracking->driftTracker.lastWriteIndex ? tracking->stallFrames + 1 : 0;
        decision.alignedCopy = TRUE;
        decision.mode = FrameModeNormal;
    }
    else if (tracking->episode.active || countingUnderrun || realign == RealignAligned)
    {
        decision.mode = FrameModeNormal;
    }
    else if (tracking->searchFrames > 0 || realign == RealignFailed)
    {
        if (decision.mode == FrameModeNormal)
        {
            decision.mode = FrameModeUnderrun;
        }
        if (!resync)
        {
            StartSearchWindow (deviceContext, snap.writeIndex);
        }
    }
    else if (decision.mode != FrameModeNormal && !resync)
    {
        StartSearchWindow (deviceContext, snap.writeIndex);
    }

    resync = InterlockedCompareExchange (&deviceContext->resyncFlag, 0, 0) != 0;
    retime = snap.hostCode == DEVICE_HOST_REASON && snap.modelIndex == DEVICE_MODEL_OSTRO_II && !resync
             && tracking->driftTracker.active && !tracking->episode.active && !countingUnderrun
             && realign != RealignAligned && !searchNow && decision.mode == FrameModeNormal
             && snap.used >= decision.slots + 2;
    if (!retime && (tracking->retimeClock.backlog != 0 || tracking->retimeClock.phase != 0))
    {
        DriftTrackerShift (&tracking->driftTracker, -(LONG64) tracking->retimeClock.backlog);
        tracking->retimeClock.backlog = 0;
        tracking->retimeClock.phase = 0;
    }

    /* Corrections: drift step and latency correction. */
    frame.nominal = decision.slots;
    frame.writeIndex = snap.writeIndex;
    frame.fill = snap.used;
    frame.irregular = FALSE;
    episodePath = tracking->episode.active;
    if (episodePath)
    {
        EPISODE_INPUT input;

        input.slots = decision.slots;
        input.writeIndex = snap.writeIndex;
        input.used = snap.used;
        input.targetFill = snap.targetFill;
        input.requestEcho = snap.requestEcho;
        input.requestOffset = snap.requestOffset;
        correction = EpisodeStep (tracking, &input);
        drift = DriftTrackerSkip (&tracking->driftTracker, decision.slots, snap.writeIndex);
    }
    else if (searchNow)
    {
        correction = LatencyStateStep (&tracking->latencyState, &frame, &locked);
        drift = DriftTrackerSkip (&tracking->driftTracker, decision.slots, snap.writeIndex);
    }
    else if (countingUnderrun || realign == RealignAligned)
    {
        correction = -skip;
        drift = DriftTrackerSkip (&tracking->driftTracker, decision.slots, snap.writeIndex);
    }
    else if (resync)
    {
        frame.irregular = decision.mode != FrameModeNormal;
        correction = LatencyStateStep (&tracking->latencyState, &frame, &locked);
    }
    else
    {
        const LONG64 fill = (LONG64) snap.used - tracking->retimeClock.backlog;
        frame.fill = fill > 0 ? (ULONG) fill : 0;
        frame.irregular = decision.mode != FrameModeNormal;
        drift = DriftTrackerStep (&tracking->driftTracker, &frame);
    }

    decision.alignedSlots = (ULONG) ((LONG) decision.slots - drift);
    decision.takeWords = decision.alignedSlots;
    if (correction > 0)
    {
        applied = correction < (LONG) decision.alignedSlots ? correction : (LONG) decision.alignedSlots;
        decision.takeWords -= (ULONG) applied;
    }
    else if (correction < 0)
    {
        const ULONG room = snap.used > decision.alignedSlots ? snap.used - decision.alignedSlots : 0;
        ULONG wanted = (ULONG) -(LONG64) correction;
        ULONG extra;

        if (searchNow && wanted > decision.alignedSlots)
        {
            wanted = decision.alignedSlots;
        }
        if (episodePath || searchNow)
        {
            /* Only silence may be skipped here: the words behind it are the plug-in's. */
            extra = LeadingEmptyWords (block, snap.readIndex, wanted < room ? wanted : room);
        }
        else
        {
            extra = wanted < room ? wanted : room;
        }
        decision.takeWords += extra;
        applied = -(LONG) extra;
    }

    if (retime)
    {
        retimeCount = StepFixedPointClock (&tracking->retimeClock, &newClock, &timing, block->ring, snap.readIndex,
                                           SHARED_RING_MASK, snap.used, decision.slots, drift, &accepted);
        decision.takeWords = retimeCount != 0 ? retimeCount : decision.slots;
        decision.retimeOffset = timing.offset;
    }

    /* Claim the words, publishing the claim only once they are in the packet. */
    {
        CLAIM_COPY claim;
        ULONG claimedStart;

        decision.driftStep = retime ? 0 : drift;   /* a re-timed copy sets its own */
        claim.decision = &decision;
        claim.ring = block->ring;
        claim.packet = packet;
        claim.scheduledStart = snap.readIndex;
        claim.retimeSpan = retimeCount != 0 ? timing.span : 0;
        claim.retimeStep = accepted;
        if (decision.mode == FrameModeNormal
            && ClaimRingWords (block, snap.writeIndex, decision.takeWords, CopyClaimedWords, &claim, &claimedStart))
        {
            if (claim.retimeSpan != 0)
            {
                if (claimedStart != snap.readIndex)
                {
                    ResetStreamTracking (deviceContext, snap.writeIndex);
                }
                else
                {
                    tracking->retimeClock = newClock;
                }
            }
        }
        else
        {
            if (decision.mode == FrameModeNormal)
            {
                decision.alignedSlots = decision.slots;
            }
            decision.ringStart = -1;
            decision.retimeSpan = 0;
            decision.driftStep = 0;
            applied = 0;
        }
    }

    if (record->gateCountdown > 0
        && !RingWordsEmpty (block, snap.readIndex + (ULONG) skip, decision.alignedSlots))
    {
        record->gateCountdown = 0;
    }
    if (realign == RealignAligned)
    {
        record->pendingSkip += decision.ringStart == -1 ? (LONG) decision.slots : applied;
        if (record->pendingSkip <= 0)
        {
            record->pendingSkip = 0;
            record->attempts = 0;
            if (snap.hostCode == DEVICE_HOST_CUBASE)
            {
                BlockWrite (&block->syncStatus, SYNC_STATUS_COMPLETED);
            }
        }
    }

    /* Bookkeeping by path. */
    if (episodePath)
    {
        PBLOCK_SIZE_EPISODE episode = &tracking->episode;

        EpisodeEnd (tracking, applied, decision.ringStart == -1 ? decision.alignedSlots : 0);
        DriftTrackerConfirm (&tracking->driftTracker, decision.driftStep);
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
    else if (searchNow)
    {
        LatencyStateApplied (&tracking->latencyState, applied);
        DriftTrackerConfirm (&tracking->driftTracker, decision.driftStep);
        tracking->searchTaken += decision.ringStart == -1 ? (LONG) decision.slots : applied;
        if (locked)
        {
            DriftTrackerShift (&tracking->driftTracker, -(LONG64) tracking->searchTaken);
            tracking->searchFrames = 0;
            tracking->stallFrames = 0;
            tracking->searchTaken = 0;
        }
    }
    else if (resync)
    {
        LatencyStateApplied (&tracking->latencyState, applied);
        if (locked)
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
    else
    {
        DriftTrackerConfirm (&tracking->driftTracker, decision.driftStep);
        if (countingUnderrun && decision.ringStart == -1)
        {
            tracking->silenceWords += decision.slots;
        }
    }

    WdfSpinLockRelease (deviceContext->spinLock);
    return decision;
}
