/* Filling one transfer with the next frame's words, as the scheduler decided them. */

#include "Private.h"

#define OVERRUN_KEEP_MARGIN 96u   /* an overrun drop leaves 2 x targetFill + this many words */

/* Words beyond what an overrun may keep; the drop leaves a margin below the overrun threshold so
   that the next frames do not overrun again at once. */
static ULONG OverrunExcess (SharedSyncBlock* block, ULONG writeIndex)
{
    const ULONG64 keep = 2ull * BlockRead (&block->targetFill) + OVERRUN_KEEP_MARGIN;
    const ULONG used = SHARED_RING_USED (writeIndex, BlockRead (&block->readIndex) & SHARED_RING_MASK);

    return (ULONG64) used > keep ? (ULONG) (used - keep) : 0;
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

    decision = ScheduleFrame (deviceContext, block);
    RtlZeroMemory (packet, STREAM_PACKET_BUFFER_BYTES);
    words = decision.slots;

    if (decision.mode == FrameModeOverrun)
    {
        const ULONG writeIndex = BlockRead (&block->writeIndex) & SHARED_RING_MASK;
        const ULONG excess = OverrunExcess (block, writeIndex);
        ULONG dropStart;

        if (excess > 0 && ClaimRingWords (block, writeIndex, excess, &dropStart))
        {
            (void) CopyRingWords (block->ring, dropStart, excess, decision.slots, FALSE, packet);
        }
    }
    else if (decision.alignedCopy && decision.ringStart != -1)
    {
        words = CopyRingWordsAligned (block->ring, (ULONG) decision.ringStart, decision.takeWords, decision.alignedSlots,
                                      packet);
    }
    else if (decision.retimeSpan != 0 && decision.ringStart != -1)
    {
        RETIME_TIMING timing;

        timing.offset = decision.retimeOffset;
        timing.span = decision.retimeSpan;
        words = RetimeWords (&timing, block->ring, (ULONG) decision.ringStart, SHARED_RING_MASK, decision.takeWords,
                             decision.slots, packet);
    }
    else if (decision.mode == FrameModeNormal && decision.ringStart != -1)
    {
        words = CopyRingWords (block->ring, (ULONG) decision.ringStart, decision.takeWords, decision.slots,
                               decision.driftStep != 0, packet);
    }

    SetPacketFrame (urbContext, decision.startFrame, words);
}
