/* Filling one transfer with the next frame's words, as the scheduler decided them. */

#include "Private.h"

#define OVERRUN_KEEP_MARGIN 96u   /* an overrun drop leaves 2 x targetFill + this many words */

/* The overrun drop's packet, built while its words are claimed. */
typedef struct _DROP_COPY
{
    const volatile USHORT* ring;
    ULONG count;
    ULONG slots;
    USHORT* packet;
} DROP_COPY;

/* Words beyond what an overrun may keep; the drop leaves a margin below the overrun threshold so
   that the next frames do not overrun again at once. */
static ULONG OverrunExcess (SharedSyncBlock* block, ULONG writeIndex, ULONG readIndex)
{
    const ULONG64 keep = 2ull * BlockRead (&block->targetFill) + OVERRUN_KEEP_MARGIN;
    const ULONG used = SHARED_RING_USED (writeIndex, readIndex);

    return (ULONG64) used > keep ? (ULONG) (used - keep) : 0;
}

/* The last word the squeeze of count words into slots keeps, when it loses non-empty words after it. */
static BOOLEAN SqueezeCut (const volatile USHORT* ring, ULONG start, ULONG count, ULONG slots, PULONG lastKept)
{
    ULONG emptyToDrop = count > slots ? count - slots : 0;
    ULONG kept = 0;
    ULONG index;

    for (index = 0; index < count; ++index)
    {
        const USHORT word = ring[(start + index) & SHARED_RING_MASK];

        if (word == SYNC_WORD_EMPTY && emptyToDrop > 0)
        {
            emptyToDrop -= 1;
            continue;
        }
        if (++kept == slots)
        {
            *lastKept = index;
            return index + 1 < count;
        }
    }
    return FALSE;
}

/* The dropped words go out squeezed into the frame's slots: their empty words give way first, and
   non-empty words past the slots are lost from the end. A group that loss would cut is lost whole:
   the unit would drop its first words anyway. */
static void CopyDroppedWords (PVOID context, ULONG start)
{
    const DROP_COPY* drop = (const DROP_COPY*) context;
    ULONG lastKept;

    RtlZeroMemory (drop->packet, STREAM_PACKET_BUFFER_BYTES);
    (void) CopyRingWords (drop->ring, start, drop->count, drop->slots, FALSE, drop->packet);
    if (SqueezeCut (drop->ring, start, drop->count, drop->slots, &lastKept))
    {
        ULONG open = OpenGroupWords (drop->ring, start, lastKept + 1);

        while (open > 0)
        {
            drop->packet[drop->slots - open] = SYNC_WORD_EMPTY;   /* the packet's last slots hold them */
            open -= 1;
        }
    }
}

/* Takes the excess of an overrunning ring into the packet; FALSE when there was none to take. A
   group the excess ends on stays in the ring, as at a frame's end, to go out whole next frame. */
static BOOLEAN DropOverrunWords (SharedSyncBlock* block, ULONG slots, USHORT* packet)
{
    const ULONG writeIndex = BlockRead (&block->writeIndex) & SHARED_RING_MASK;
    const ULONG readIndex = BlockRead (&block->readIndex) & SHARED_RING_MASK;
    const ULONG excess = OverrunExcess (block, writeIndex, readIndex);
    DROP_COPY drop;
    ULONG dropStart;

    drop.ring = block->ring;
    drop.count = excess > 0 ? excess - OpenGroupWords (block->ring, readIndex, excess) : 0;
    drop.slots = slots;
    drop.packet = packet;
    return drop.count > 0 && ClaimRingWords (block, writeIndex, drop.count, CopyDroppedWords, &drop, &dropStart);
}

/* The packet for the words claimed from the decision's ringStart, laid out as decided. It starts
   from an empty buffer: a retried claim builds it again. */
ULONG CopyDecidedWords (const FRAME_DECISION* decision, const volatile USHORT* ring, USHORT* packet)
{
    const ULONG start = (ULONG) decision->ringStart;

    RtlZeroMemory (packet, STREAM_PACKET_BUFFER_BYTES);
    if (decision->alignedCopy)
    {
        return CopyRingWordsAligned (ring, start, decision->takeWords, decision->alignedSlots, packet);
    }
    if (decision->retimeSpan != 0)
    {
        RETIME_TIMING timing;

        timing.offset = decision->retimeOffset;
        timing.span = decision->retimeSpan;
        return RetimeWords (&timing, ring, start, SHARED_RING_MASK, decision->takeWords, decision->slots, packet);
    }
    return CopyRingWords (ring, start, decision->takeWords, decision->slots, decision->driftStep != 0, packet);
}

/* The next frame's packet where no ring words are scheduled: empty but for its first word. */
static void FillUnscheduledPacket (PURB_CONTEXT urbContext, USHORT firstWord)
{
    PDEVICE_CONTEXT deviceContext = urbContext->deviceContext;
    ULONG startFrame;

    WdfSpinLockAcquire (deviceContext->spinLock);
    startFrame = ++deviceContext->tracking.lastStartFrame;
    WdfSpinLockRelease (deviceContext->spinLock);
    RtlZeroMemory (urbContext->packetWords, STREAM_PACKET_BUFFER_BYTES);
    urbContext->packetWords[0] = firstWord;
    SetPacketFrame (urbContext, startFrame, NominalSlots (deviceContext->is44k, startFrame));
}

void FillNextPacket (PURB_CONTEXT urbContext)
{
    PDEVICE_CONTEXT deviceContext = urbContext->deviceContext;
    SharedSyncBlock* block = deviceContext->sharedBlock;
    USHORT* packet = urbContext->packetWords;
    FRAME_DECISION decision;
    ULONG words;

    urbContext->carriesStop = InterlockedCompareExchange (&deviceContext->windDown, 0, 0) != WindDownNone;
    if (urbContext->carriesStop)
    {
        FillUnscheduledPacket (urbContext, SYNC_WORD_STOP);
        return;
    }
    if (block == NULL)
    {
        FillUnscheduledPacket (urbContext, SYNC_WORD_EMPTY);
        return;
    }

    decision = ScheduleFrame (deviceContext, block, packet);
    if (decision.ringStart != -1)
    {
        words = decision.packetWords;
    }
    else
    {
        /* Silence, unless an overrun drop takes words. */
        words = decision.slots;
        if (decision.mode != FrameModeOverrun || !DropOverrunWords (block, decision.slots, packet))
        {
            RtlZeroMemory (packet, STREAM_PACKET_BUFFER_BYTES);
        }
    }
    SetPacketFrame (urbContext, decision.startFrame, words);
}
