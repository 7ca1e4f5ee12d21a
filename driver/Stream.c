/*
    The isochronous stream: sixteen one-packet transfers on consecutive frames, started 32 frames
    ahead; each completion refills its own transfer with the next frame's words and sends it again.
    Start and stop run with the device's waitLock held; completions run at dispatch level, several
    at once, and are fenced off from a stop by the device's rundown protection.
*/

#include "Private.h"

/* Runs when a sent URB completes, and keeps the stream going from there: it takes rundown
   protection, sorts the result into late, fatal or carry on, then refills and resends the same
   request or drops it from the rotation. StartStreaming sends the first round and StopStreaming
   cancels what is left. Declared early because PrepareUrbContext and Resubmit both attach it to a
   request. */
static EVT_WDF_REQUEST_COMPLETION_ROUTINE EvtUrbCompletion;

/* At 44.1k a frame cannot hold a whole number of words, so nine frames of ten carry 44 and the one
   whose number ends in 9 carries 45: 9 * 44 + 45 = 441 words per ten frames. The choice hangs on
   the frame number alone, so it needs no running remainder and survives skipped frames. */
ULONG NominalSlots (BOOLEAN is44k, ULONG startFrame)
{
    if (!is44k)
    {
        return STREAM_WORDS_PER_FRAME;
    }
    return startFrame % 10 == 9 ? 45u : 44u;
}

/* Copes with a half-prepared context, since each handle is tested before it is deleted. The
   request must no longer be in flight. It goes first because it was formatted with the URB memory
   deleted below. */
static void FreeUrbContext (PURB_CONTEXT urbContext)
{
    if (urbContext->request != NULL)
    {
        WdfObjectDelete (urbContext->request);
    }
    if (urbContext->bufferMemory != NULL)
    {
        WdfObjectDelete (urbContext->bufferMemory);
    }
    if (urbContext->urbMemory != NULL)
    {
        WdfObjectDelete (urbContext->urbMemory);
    }
    /* Clears the handles so that a second call does nothing, and with them urb and packetWords,
       which pointed into the memory just deleted. */
    RtlZeroMemory (urbContext, sizeof (*urbContext));
}

/* Builds the parts of a transfer that stay the same from send to send; SetPacketFrame sets the
   rest. On failure it leaves the pieces made so far in the context, and StopStreaming, called by
   StartStreaming, frees them. The context must be zeroed or previously prepared, because it is
   freed first. */
static NTSTATUS PrepareUrbContext (PDEVICE_CONTEXT deviceContext, PURB_CONTEXT urbContext, WDFUSBPIPE pipe)
{
    struct _URB_ISOCH_TRANSFER* isoch;
    NTSTATUS status;

    FreeUrbContext (urbContext);
    urbContext->deviceContext = deviceContext;
    urbContext->pipe = pipe;

    status = WdfUsbTargetDeviceCreateIsochUrb (deviceContext->usbDevice, WDF_NO_OBJECT_ATTRIBUTES, 1,
                                               &urbContext->urbMemory, &urbContext->urb);
    if (!NT_SUCCESS (status))
    {
        return status;
    }
    /* Nonpaged, because completions refill the packet at dispatch level, where a page fault is not
       allowed. */
    status = WdfMemoryCreate (WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, QTAVO_PACKET_POOL_TAG, STREAM_PACKET_BUFFER_BYTES,
                              &urbContext->bufferMemory, (PVOID*) &urbContext->packetWords);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    isoch = &urbContext->urb->UrbIsochronousTransfer;
    /* The size covers the URB header and one packet descriptor, matching NumberOfPackets below. */
    isoch->Hdr.Length = (USHORT) GET_ISO_URB_SIZE (1);
    isoch->Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    isoch->PipeHandle = WdfUsbTargetPipeWdmGetPipeHandle (pipe);
    /* Without the start-as-soon-as-possible flag, the host honours StartFrame, so the frame
       numbers handed out by this driver decide when a packet goes out. */
    isoch->TransferFlags = USBD_TRANSFER_DIRECTION_OUT;
    isoch->TransferBuffer = urbContext->packetWords;
    isoch->NumberOfPackets = 1;
    isoch->IsoPacket[0].Offset = 0;

    status = WdfRequestCreate (WDF_NO_OBJECT_ATTRIBUTES, WdfUsbTargetPipeGetIoTarget (pipe), &urbContext->request);
    if (!NT_SUCCESS (status))
    {
        return status;
    }
    WdfRequestSetCompletionRoutine (urbContext->request, EvtUrbCompletion, urbContext);
    return STATUS_SUCCESS;
}

/* Called with the packet's words in place: sets what the bus reads from the URB for this send. */
void SetPacketFrame (PURB_CONTEXT urbContext, ULONG startFrame, ULONG words)
{
    struct _URB_ISOCH_TRANSFER* isoch = &urbContext->urb->UrbIsochronousTransfer;

    /* A count above the maximum is cut down here, so the transfer length stays within
       QTAVO_PACKET_MAX_WORDS; the excess words are not sent. */
    if (words > QTAVO_PACKET_MAX_WORDS)
    {
        words = QTAVO_PACKET_MAX_WORDS;
    }
    /* The completion judges a send by this status and the packet's, so neither may carry over the
       result of the previous send. */
    isoch->Hdr.Status = USBD_STATUS_SUCCESS;
    isoch->StartFrame = startFrame;
    /* The length is in bytes and a word is two: 44 words give 88, 45 give 90. With a single packet
       at offset 0, this is also the packet's length. */
    isoch->TransferBufferLength = words * 2u;
    isoch->ErrorCount = 0;
    isoch->IsoPacket[0].Offset = 0;
    isoch->IsoPacket[0].Length = 0;
    isoch->IsoPacket[0].Status = USBD_STATUS_SUCCESS;
}

/* Brings the tracking back to its starting state, taking writeIndex as the new ring position. The
   caller holds spinLock. lastStartFrame is left alone: both callers set it themselves beforehand. */
void ResetStreamTracking (PDEVICE_CONTEXT deviceContext, ULONG writeIndex)
{
    PSTREAM_TRACKING tracking = &deviceContext->tracking;
    SharedSyncBlock* block = deviceContext->sharedBlock;
    /* The previous gate level is saved across the clearing of its record, so a reset in mid-stream
       does not make an unchanged gate look like an edge. */
    const BOOLEAN codeFiveGate = tracking->codeFiveRecord.prevGate;

    ASSERT_SPIN_LOCK_HELD (deviceContext->spinLock);
    RtlZeroMemory (&tracking->episode, sizeof (tracking->episode));
    tracking->silenceWords = 0;
    RtlZeroMemory (&tracking->codeFiveRecord, sizeof (tracking->codeFiveRecord));
    tracking->codeFiveRecord.prevGate = codeFiveGate;
    RtlZeroMemory (&tracking->otherRecord, sizeof (tracking->otherRecord));
    tracking->searchFrames = 0;
    tracking->stallFrames = 0;
    tracking->searchTaken = 0;
    tracking->underrunFrames = 0;
    tracking->retimeClock.phase = 0;
    tracking->retimeClock.backlog = 0;
    tracking->heldGroupWords = 0;

    DriftTrackerReset (&tracking->driftTracker);
    LatencyStateReset (&tracking->latencyState, writeIndex & SHARED_RING_MASK);
    InterlockedExchange (&deviceContext->resyncFlag, 1);

    /* The block may be absent when a late completion brings us here. */
    if (block != NULL)
    {
        BlockWrite (&block->resyncing, 1);
        BlockWrite (&block->syncStatus, SYNC_STATUS_TRACKING_RESET);
        /* Copying the current request id into the acknowledgement leaves no block size request
           pending across a reset. */
        BlockWrite (&block->blockSizeRequestAck, BlockRead (&block->blockSizeRequestId));
    }
}

/* Called for a late completion: moves the frame counter ahead of the bus again and resets the
   tracking with it. If the frame number cannot be read, the error takes the calling transfer out
   of the rotation. */
NTSTATUS ResyncStartFrame (PDEVICE_CONTEXT deviceContext)
{
    SharedSyncBlock* block = deviceContext->sharedBlock;
    ULONG currentFrame;
    NTSTATUS status;

    status = WdfUsbTargetDeviceRetrieveCurrentFrameNumber (deviceContext->usbDevice, &currentFrame);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    /* Completions can run at once, so the comparison, the new frame and the reset must form one
       step under the lock. */
    WdfSpinLockAcquire (deviceContext->spinLock);
    /* Only move forward: another completion of the same late burst may have moved it already. */
    if ((LONG) (currentFrame + STREAM_FIRST_FRAME_LEAD - 1 - deviceContext->tracking.lastStartFrame) > 0)
    {
        /* One less than the target, because the counter is incremented before use: at frame 1000
           with a lead of 32 it becomes 1031, and the next packet gets 1032. */
        deviceContext->tracking.lastStartFrame = currentFrame + STREAM_FIRST_FRAME_LEAD - 1;
        ResetStreamTracking (deviceContext, block != NULL ? BlockRead (&block->writeIndex) : 0);
    }
    WdfSpinLockRelease (deviceContext->spinLock);
    return STATUS_SUCCESS;
}

/* These mean the packet missed its frame, which a new start frame can cure, so the transfer stays
   in rotation after ResyncStartFrame. */
static BOOLEAN IsLateUsbdStatus (USBD_STATUS status)
{
    return status == USBD_STATUS_BAD_START_FRAME || status == USBD_STATUS_ISO_NOT_ACCESSED_BY_HW
           || status == USBD_STATUS_ISO_NOT_ACCESSED_LATE_PORT || status == USBD_STATUS_ISO_NOT_ACCESSED_LATE;
}

/* Errors that take the transfer out of the rotation instead of being retried. A status listed
   neither here nor among the late ones, nor handled as a cancel or removal, lets the transfer
   carry on with the next frame. */
static BOOLEAN IsFatalUsbdStatus (USBD_STATUS status)
{
    switch (status)
    {
    case USBD_STATUS_INVALID_URB_FUNCTION:
    case USBD_STATUS_INVALID_PARAMETER:
    case USBD_STATUS_INVALID_PIPE_HANDLE:
    case USBD_STATUS_NO_BANDWIDTH:
    case USBD_STATUS_STALL_PID:
    case USBD_STATUS_ENDPOINT_HALTED:
    case USBD_STATUS_NOT_SUPPORTED:
    case USBD_STATUS_INSUFFICIENT_RESOURCES:
    case USBD_STATUS_BUFFER_TOO_SMALL:
    case USBD_STATUS_INVALID_PIPE_FLAGS:
        return TRUE;
    default:
        return FALSE;
    }
}

/* The same failure may show up in the completion parameters, the URB header or the packet
   descriptor, so one match in any of the three is enough. */
static BOOLEAN AnyUrbStatusMatches (BOOLEAN (*matches) (USBD_STATUS), USBD_STATUS usbdStatus, const URB* urb)
{
    return matches (usbdStatus) || matches (urb->UrbIsochronousTransfer.Hdr.Status)
           || matches (urb->UrbIsochronousTransfer.IsoPacket[0].Status);
}

/* A transfer that stops resubmitting; when none is left the stream is dead, and the block must say
   so, or the plug-in would keep writing to a session nobody reads. A stream winding down ends so. */
static void LeaveRotation (PDEVICE_CONTEXT deviceContext)
{
    /* The interlocked decrement lets just one caller see the count reach zero, even when several
       transfers leave together. */
    if (InterlockedDecrement (&deviceContext->transfersInRotation) == 0 && deviceContext->sharedBlock != NULL)
    {
        BlockWrite (&deviceContext->sharedBlock->streamRunning, 0);
        BlockWrite (&deviceContext->sharedBlock->resyncing, 0);
        /* Exchanging 0 for 0 changes nothing; it is an atomic read of windDown. The trace is kept
           for a stream that ended without a wind-down. */
        if (InterlockedCompareExchange (&deviceContext->windDown, 0, 0) == WindDownNone)
        {
            TraceLoggingWrite (QTavoTraceProvider, "StreamDied", TraceLoggingUInt32 (0, "TransfersLeft"));
        }
    }
}

/* Expects the packet and URB to be filled already. FALSE means the request was not sent and no
   completion will follow, so the caller must count the transfer out. After TRUE the completion may
   already be running on another processor, so the context must not be touched. */
static BOOLEAN Resubmit (PURB_CONTEXT urbContext)
{
    WDF_REQUEST_REUSE_PARAMS reuseParams;

    WDF_REQUEST_REUSE_PARAMS_INIT (&reuseParams, WDF_REQUEST_REUSE_NO_FLAGS, STATUS_SUCCESS);
    if (!NT_SUCCESS (WdfRequestReuse (urbContext->request, &reuseParams)))
    {
        return FALSE;
    }
    /* The framework requires the completion routine to be set again after each reuse, even when it
       is the same one. */
    WdfRequestSetCompletionRoutine (urbContext->request, EvtUrbCompletion, urbContext);
    if (!NT_SUCCESS (WdfUsbTargetPipeFormatRequestForUrb (urbContext->pipe, urbContext->request, urbContext->urbMemory, NULL)))
    {
        return FALSE;
    }
    return WdfRequestSend (urbContext->request, WdfUsbTargetPipeGetIoTarget (urbContext->pipe), WDF_NO_SEND_OPTIONS);
}

_Use_decl_annotations_
static void EvtUrbCompletion (WDFREQUEST request, WDFIOTARGET target, PWDF_REQUEST_COMPLETION_PARAMS params,
                              WDFCONTEXT context)
{
    PURB_CONTEXT urbContext = (PURB_CONTEXT) context;
    PDEVICE_CONTEXT deviceContext = urbContext->deviceContext;
    NTSTATUS status;
    USBD_STATUS usbdStatus = USBD_STATUS_SUCCESS;
    BOOLEAN late;

    UNREFERENCED_PARAMETER (target);

    /* Refused once StopStreaming has begun its wait. The transfer then ends here without
       resubmitting and without being counted out; each later exit must release the protection, or
       the stop would wait forever. */
    if (!ExAcquireRundownProtection (&deviceContext->rundown))
    {
        return;
    }

    status = WdfRequestGetStatus (request);
    if (params != NULL && params->Type == WdfRequestTypeUsb && params->Parameters.Usb.Completion != NULL)
    {
        usbdStatus = params->Parameters.Usb.Completion->UsbdStatus;
    }

    /* usbdStatus stays at success when the parameters hold no USB result; the statuses in the URB
       still count. */
    late = AnyUrbStatusMatches (IsLateUsbdStatus, usbdStatus, urbContext->urb);
    /* The resync stands last so that it runs only for a late transfer that was not cancelled,
       unplugged or fatal. Leaving here also skips the step below, so a failed stop packet is not
       recorded as sent. */
    if (status == STATUS_CANCELLED || status == STATUS_DEVICE_NOT_CONNECTED || status == STATUS_NO_SUCH_DEVICE
        || usbdStatus == USBD_STATUS_CANCELED || usbdStatus == USBD_STATUS_DEVICE_GONE
        || AnyUrbStatusMatches (IsFatalUsbdStatus, usbdStatus, urbContext->urb)
        || (late && !NT_SUCCESS (ResyncStartFrame (deviceContext))))
    {
        TraceLoggingWrite (QTavoTraceProvider, "TransferLeftRotation", TraceLoggingNTStatus (status, "Status"),
                           TraceLoggingHexUInt32 (usbdStatus, "UsbdStatus"));
        LeaveRotation (deviceContext);
        ExReleaseRundownProtection (&deviceContext->rundown);
        return;
    }

    /* Winding down: a transfer whose stop went out has no more to send. A late one sends it again. */
    if (urbContext->carriesStop && !late)
    {
        /* Set before leaving the rotation, so that the last transfer out finds a wind-down in
           progress and does not trace a dead stream. */
        InterlockedExchange (&deviceContext->windDown, WindDownStopSent);
        LeaveRotation (deviceContext);
        ExReleaseRundownProtection (&deviceContext->rundown);
        return;
    }

    FillNextPacket (urbContext);
    if (!Resubmit (urbContext))
    {
        LeaveRotation (deviceContext);
    }
    ExReleaseRundownProtection (&deviceContext->rundown);
}

/* A start that fails traces the call that failed and its status. */
static void TraceStartFailure (const char* call, NTSTATUS status)
{
    TraceLoggingWrite (QTavoTraceProvider, "StreamStartFailed", TraceLoggingString (call, "Call"),
                       TraceLoggingNTStatus (status, "Status"));
}

/* Needs the shared block in place. All transfers are prepared and formatted before the first is
   sent, since completions may run from then on. Calling it while streaming does nothing. */
NTSTATUS StartStreaming (PDEVICE_CONTEXT deviceContext)
{
    SharedSyncBlock* block = deviceContext->sharedBlock;
    WDFIOTARGET pipeTarget;
    ULONG currentFrame;
    ULONG index;
    NTSTATUS status;

    ASSERT_WAIT_LOCK_HELD (deviceContext->waitLock);
    if (deviceContext->streaming)
    {
        return STATUS_SUCCESS;
    }

    status = SelectAlternateSetting (deviceContext, QTAVO_STREAM_ALT_STREAMING);
    if (!NT_SUCCESS (status))
    {
        TraceStartFailure ("SelectAlternateSetting", status);
        /* Nothing has been set up yet, so this failure returns directly instead of going through
           StopStreaming. */
        return status;
    }

    deviceContext->isochPipe = FindStreamPipe (deviceContext);
    if (deviceContext->isochPipe == NULL)
    {
        status = STATUS_DEVICE_CONFIGURATION_ERROR;
        TraceStartFailure ("FindStreamPipe", status);
        goto failed;
    }

    /* A rundown that has been waited on refuses new holders until it is reinitialised. This must
       happen before the sends, or the completions would all turn back at once. */
    if (deviceContext->rundownWaited)
    {
        ExReInitializeRundownProtection (&deviceContext->rundown);
        deviceContext->rundownWaited = FALSE;
    }

    for (index = 0; index < STREAM_TRANSFER_COUNT; ++index)
    {
        status = PrepareUrbContext (deviceContext, &deviceContext->urbContexts[index], deviceContext->isochPipe);
        if (!NT_SUCCESS (status))
        {
            TraceStartFailure ("PrepareUrbContext", status);
            goto failed;
        }
    }

    pipeTarget = WdfUsbTargetPipeGetIoTarget (deviceContext->isochPipe);
    if (WdfIoTargetGetState (pipeTarget) != WdfIoTargetStarted)
    {
        status = WdfIoTargetStart (pipeTarget);
        if (!NT_SUCCESS (status))
        {
            TraceStartFailure ("WdfIoTargetStart", status);
            goto failed;
        }
    }

    status = WdfUsbTargetDeviceRetrieveCurrentFrameNumber (deviceContext->usbDevice, &currentFrame);
    if (!NT_SUCCESS (status))
    {
        TraceStartFailure ("WdfUsbTargetDeviceRetrieveCurrentFrameNumber", status);
        goto failed;
    }
    /* No lock is needed, as no transfer is in flight. With a lead of 32 and a current frame of 500
       this gives 531, and sixteen transfers take frames 532 to 547. */
    deviceContext->tracking.lastStartFrame = currentFrame + STREAM_FIRST_FRAME_LEAD - 1;

    for (index = 0; index < STREAM_TRANSFER_COUNT; ++index)
    {
        PURB_CONTEXT urbContext = &deviceContext->urbContexts[index];
        const ULONG startFrame = ++deviceContext->tracking.lastStartFrame;

        /* The first round carries zeros; words from the ring come in only when completions refill
           the packets. */
        RtlZeroMemory (urbContext->packetWords, STREAM_PACKET_BUFFER_BYTES);
        if (index == 0 && deviceContext->stopUnheard)
        {
            urbContext->packetWords[0] = SYNC_WORD_STOP;   /* owed since a wind-down ended early */
        }
        SetPacketFrame (urbContext, startFrame, NominalSlots (deviceContext->is44k, startFrame));
        status = WdfUsbTargetPipeFormatRequestForUrb (deviceContext->isochPipe, urbContext->request,
                                                      urbContext->urbMemory, NULL);
        if (!NT_SUCCESS (status))
        {
            TraceStartFailure ("WdfUsbTargetPipeFormatRequestForUrb", status);
            goto failed;
        }
    }

    InterlockedExchange (&deviceContext->targetFillCopy, (LONG) BlockRead (&block->targetFill));

    WdfSpinLockAcquire (deviceContext->spinLock);
    /* ResetStreamTracking would carry the old prevGate over, so the record is cleared first and a
       new session starts with the gate at zero. */
    RtlZeroMemory (&deviceContext->tracking.codeFiveRecord, sizeof (deviceContext->tracking.codeFiveRecord));
    LatencyStateInit (&deviceContext->tracking.latencyState, STREAM_FILL_TARGET, STREAM_FILL_TARGET, STREAM_FILL_HIGH,
                      STREAM_STEP_LIMIT, SHARED_RING_MAX_USED);
    DriftTrackerInit (&deviceContext->tracking.driftTracker, STREAM_FILL_TARGET, STREAM_FILL_TARGET, STREAM_FILL_HIGH,
                      STREAM_STEP_LIMIT, SHARED_RING_MAX_USED);
    ResetStreamTracking (deviceContext, BlockRead (&block->writeIndex));
    WdfSpinLockRelease (deviceContext->spinLock);

    /* Transfers cancelled by a stop are not counted out, so the count of the previous session may
       not have returned to zero. */
    InterlockedExchange (&deviceContext->transfersInRotation, 0);
    for (index = 0; index < STREAM_TRANSFER_COUNT; ++index)
    {
        PURB_CONTEXT urbContext = &deviceContext->urbContexts[index];

        /* Counted before the send, because the completion can run, and decrement, before
           WdfRequestSend returns. */
        InterlockedIncrement (&deviceContext->transfersInRotation);
        if (!WdfRequestSend (urbContext->request, pipeTarget, WDF_NO_SEND_OPTIONS))
        {
            InterlockedDecrement (&deviceContext->transfersInRotation);
            status = WdfRequestGetStatus (urbContext->request);
            TraceStartFailure ("WdfRequestSend", status);
            goto failed;
        }
    }

    deviceContext->streaming = TRUE;
    /* Cleared only once the whole round is out, so a start that fails still owes the stop word to
       the next one. */
    deviceContext->stopUnheard = FALSE;
    return STATUS_SUCCESS;

/* StopStreaming can undo a partial start, including one with no pipe or with some transfers
   already sent. Its own status is dropped so that the caller gets the original failure. */
failed:
    (void) StopStreaming (deviceContext);
    return status;
}

/* The order matters: shut out completions, settle the state, cancel the transfers, free them, and
   only then change the alternate setting. Also serves as the cleanup of a failed start; the status
   returned is that of the setting change alone. */
NTSTATUS StopStreaming (PDEVICE_CONTEXT deviceContext)
{
    ULONG index;

    ASSERT_WAIT_LOCK_HELD (deviceContext->waitLock);
    deviceContext->streaming = FALSE;

    /* From here on no completion enters the engine, so none resubmits what the stop cancels. */
    if (!deviceContext->rundownWaited)
    {
        ExWaitForRundownProtectionRelease (&deviceContext->rundown);
        deviceContext->rundownWaited = TRUE;
    }
    /* Read after the wait, when no completion can still mark the stop as sent. If it is still
       owed, the next start puts the stop word in its first packet. */
    if (InterlockedExchange (&deviceContext->windDown, WindDownNone) == WindDownStopOwed)
    {
        deviceContext->stopUnheard = TRUE;
    }

    WdfSpinLockAcquire (deviceContext->spinLock);
    LatencyStateClear (&deviceContext->tracking.latencyState);
    DriftTrackerReset (&deviceContext->tracking.driftTracker);
    WdfSpinLockRelease (deviceContext->spinLock);
    InterlockedExchange (&deviceContext->resyncFlag, 0);
    BlockWrite (&deviceContext->sharedBlock->resyncing, 0);

    if (deviceContext->isochPipe != NULL)
    {
        /* Cancels the sent requests and waits until they have completed; freeing them below
           depends on that. */
        WdfIoTargetStop (WdfUsbTargetPipeGetIoTarget (deviceContext->isochPipe), WdfIoTargetCancelSentIo);
    }
    for (index = 0; index < STREAM_TRANSFER_COUNT; ++index)
    {
        FreeUrbContext (&deviceContext->urbContexts[index]);
    }

    return SelectAlternateSetting (deviceContext, QTAVO_STREAM_ALT_IDLE);
}
