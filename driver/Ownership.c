/*
    Stream ownership: which handle started the stream, its session id, and the block words that
    belong to a session. Every routine here runs with the device's waitLock held.
*/

#include "Private.h"

void ClearPluginRequestWords (SharedSyncBlock* block)
{
    BlockWrite (&block->blockSizeRequestId, 0);
    BlockWrite (&block->blockSizeRequestAck, 0);
    BlockWrite (&block->syncStatus, 0);
    BlockWrite (&block->blockSizeRequestEcho, 0);
    BlockWrite (&block->blockSizeRequestOffset, 0);
    BlockWrite (&block->transportRunning, 0);
}

NTSTATUS TakeStreamOwnership (PDEVICE_CONTEXT deviceContext, WDFFILEOBJECT owner, ULONG framing, PULONG sessionId)
{
    SharedSyncBlock* block = deviceContext->sharedBlock;
    NTSTATUS status;

    ASSERT_WAIT_LOCK_HELD (deviceContext->waitLock);
    if (deviceContext->streamOwner != NULL)
    {
        return STATUS_DEVICE_BUSY;
    }
    /* A handle whose cleanup has begun has lost its view and may not become the owner. */
    if (InterlockedCompareExchange (&FileGetContext (owner)->closing, 0, 0) != 0)
    {
        return STATUS_INVALID_DEVICE_STATE;
    }

    /* What a gone owner left winding down ends here; a stop it still owed opens the new stream. */
    if (deviceContext->streaming)
    {
        (void) StopStreaming (deviceContext);
    }

    deviceContext->streamOwner = owner;
    deviceContext->is44k = framing == QTAVO_FRAMING_44K1;
    BlockWrite (&block->readIndex, BlockRead (&block->writeIndex) & SHARED_RING_MASK);
    BlockWrite (&block->hostCode, 0);
    BlockWrite (&block->transportEvent, 0);
    ClearPluginRequestWords (block);

    status = StartStreaming (deviceContext);
    if (!NT_SUCCESS (status))
    {
        deviceContext->streamOwner = NULL;
        return status;
    }

    /* The counter lives here, not in the block that user mode can write; 0 never names a session. */
    deviceContext->sessionCounter += 1;
    if (deviceContext->sessionCounter == 0)
    {
        deviceContext->sessionCounter = 1;
    }
    BlockWrite (&block->sessionId, deviceContext->sessionCounter);
    BlockWrite (&block->streamRunning, 1);
    /* Transfers that all left the rotation before this point could not clear the word yet. */
    if (InterlockedCompareExchange (&deviceContext->transfersInRotation, 0, 0) == 0)
    {
        BlockWrite (&block->streamRunning, 0);
    }
    *sessionId = deviceContext->sessionCounter;

    TraceLoggingWrite (QTavoTraceProvider, "StreamStarted", TraceLoggingUInt32 (*sessionId, "SessionId"));
    return STATUS_SUCCESS;
}

/* The session's words, and the unit's that another client may have written over, as the next
   client must find them. */
static void ReleaseOwnership (PDEVICE_CONTEXT deviceContext)
{
    SharedSyncBlock* block = deviceContext->sharedBlock;

    BlockWrite (&block->sessionId, 0);
    BlockWrite (&block->streamRunning, 0);
    BlockWrite (&block->hostCode, 0);
    BlockWrite (&block->transportEvent, 0);
    PublishUnitWords (deviceContext);
    deviceContext->streamOwner = NULL;
}

NTSTATUS EndStreamOwnership (PDEVICE_CONTEXT deviceContext)
{
    NTSTATUS status = StopStreaming (deviceContext);

    ReleaseOwnership (deviceContext);
    TraceLoggingWrite (QTavoTraceProvider, "StreamStopped", TraceLoggingNTStatus (status, "Status"));
    return status;
}

/*
    The owner's handle went while its stream ran, as when its process dies: the unit follows the
    stream and runs on at its last tempo unless it hears a stop. Ownership ends at once; the stream
    winds down by itself, every transfer sending a stop packet and then leaving the rotation, so
    that nothing here waits for the frames that takes. The next start, or the device leaving its
    working state, ends what is left of it.
*/
void LeaveStreamToWindDown (PDEVICE_CONTEXT deviceContext)
{
    ASSERT_WAIT_LOCK_HELD (deviceContext->waitLock);
    if (!deviceContext->streaming || InterlockedCompareExchange (&deviceContext->transfersInRotation, 0, 0) == 0)
    {
        (void) EndStreamOwnership (deviceContext);
        return;
    }
    InterlockedExchange (&deviceContext->windDown, WindDownStopOwed);
    ReleaseOwnership (deviceContext);
    TraceLoggingWrite (QTavoTraceProvider, "StreamWindingDown", TraceLoggingUInt32 (deviceContext->sessionCounter, "SessionId"));
}
