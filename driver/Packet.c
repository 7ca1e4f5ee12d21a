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
static ULONG OverrunExcess (SharedSyncBlock* block, ULONG writeIndex)
{
    const ULONG64 keep = 2ull * BlockRead (&block->targetFill) + OVERRUN_KEEP_MARGIN;
    const ULONG used = SHARED_RING_USED (writeIndex, BlockRead (&block->readIndex) & SHARED_RING_MASK);

    return (ULONG64) used > keep ? (ULONG) (used - keep) : 0;
}

/* The dropped words go out squeezed into the frame's slots: their empty words give way first. */
static void CopyDroppedWords (PVOID context, ULONG start)
{
    const DROP_COPY* drop = (const DROP_COPY*) context;

    RtlZeroMemory (drop->packet, STREAM_PACKET_BUFFER_BYTES);
    (void) CopyRingWords (drop->ring, start, drop->count, drop->slots, FALSE, drop->packet);
}

/* Takes the excess of an overrunning ring into the packet; FALSE when there was none to take. */
static BOOLEAN DropOverrunWords (SharedSyncBlock* block, ULONG slots, USHORT* packet)
{
    const ULONG writeIndex = BlockRead (&block->writeIndex) & SHARED_RING_MASK;
    DROP_COPY drop;
    ULONG dropStart;

    drop.ring = block->ring;
    drop.count = OverrunExcess (block, writeIndex);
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

void FillNextPacket (PURB_CONTEXT urbContext)
{
    PDEVICE_CONTEXT deviceContext = urbContext->deviceContext;
    SharedSyncBlock* block = deviceContext->sharedBlock;
    USHORT* packet = urbContext->packetWords;
    FRAME_DECISION decision;
    ULONG words;

    if (block == NULL)
    {
        ULONG startFrame;

        WdfSpinLockAcquire (deviceContext->spinLock);
        startFrame = ++deviceContext->tracking.lastStartFrame;
        WdfSpinLockRelease (deviceContext->spinLock);
        RtlZeroMemory (packet, STREAM_PACKET_BUFFER_BYTES);
        SetPacketFrame (urbContext, startFrame, NominalSlots (deviceContext->is44k, startFrame));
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
