/* The default queue and the control codes that reach it (all but the mapping, see Mapping.c). */

#include "Private.h"

/* Serves the control codes that start and stop the stream and read the unit's latency. The
   dispatch callback turns requests away while there is no shared block, then picks a handler by
   code, and the handler completes the request before it returns. Start and stop first check the
   handle's rights and view, then change stream ownership under the device's waitLock. The latency
   read takes no lock and relies on an interlocked busy flag instead. */
static EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL QTavoEvtIoDeviceControl;
static EVT_WDF_IO_QUEUE_IO_STOP QTavoEvtIoStop;

NTSTATUS QueueInitialize (WDFDEVICE device)
{
    WDF_IO_QUEUE_CONFIG queueConfig;
    WDF_OBJECT_ATTRIBUTES attributes;

    PAGED_CODE ();

    /* Parallel dispatch lets several handlers run at once, even for one handle, so shared device
       state needs waitLock or an interlocked flag. */
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE (&queueConfig, WdfIoQueueDispatchParallel);
    queueConfig.EvtIoDeviceControl = QTavoEvtIoDeviceControl;
    queueConfig.EvtIoStop = QTavoEvtIoStop;

    WDF_OBJECT_ATTRIBUTES_INIT (&attributes);
    /* The handlers wait on locks and are marked as paged code, so they must be called at passive
       level. */
    attributes.ExecutionLevel = WdfExecutionLevelPassive;
    return WdfIoQueueCreate (device, &queueConfig, &attributes, WDF_NO_HANDLE);
}

/* Start, stop and mapping need a handle that may write the block. */
static NTSTATUS CheckStreamControlAccess (PFILE_CONTEXT fileContext)
{
    if (!fileContext->writeAccess)
    {
        return STATUS_ACCESS_DENIED;
    }
    /* Write access alone is not enough: the handle must have mapped the block before it can start
       or stop a stream. */
    return FileHasView (fileContext) ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_STATE;
}

static void HandleStartStream (PDEVICE_CONTEXT deviceContext, WDFREQUEST request, size_t outputLength, size_t inputLength)
{
    WDFFILEOBJECT fileObject = WdfRequestGetFileObject (request);
    PVOID input;
    PVOID output;
    ULONG framing;
    ULONG sessionId = 0;
    NTSTATUS status;

    status = CheckStreamControlAccess (FileGetContext (fileObject));
    if (!NT_SUCCESS (status))
    {
        WdfRequestComplete (request, status);
        return;
    }

    if (inputLength < sizeof (ULONG))
    {
        WdfRequestComplete (request, STATUS_BUFFER_TOO_SMALL);
        return;
    }
    status = WdfRequestRetrieveInputBuffer (request, sizeof (ULONG), &input, NULL);
    if (!NT_SUCCESS (status))
    {
        WdfRequestComplete (request, status);
        return;
    }
    /* Read before the output is taken: buffered requests share one buffer for both. */
    framing = *(const ULONG*) input;
    /* The value is unsigned, so this one comparison bounds it; TakeStreamOwnership treats anything
       below the limit as not 44.1 kHz. */
    if (framing > QTAVO_FRAMING_44K1)
    {
        WdfRequestComplete (request, STATUS_INVALID_PARAMETER);
        return;
    }
    if (outputLength < sizeof (ULONG))
    {
        WdfRequestComplete (request, STATUS_BUFFER_TOO_SMALL);
        return;
    }
    /* Obtained before the stream starts: a failure afterwards would leave a stream running whose
       session id the client never received. */
    status = WdfRequestRetrieveOutputBuffer (request, sizeof (ULONG), &output, NULL);
    if (!NT_SUCCESS (status))
    {
        WdfRequestComplete (request, status);
        return;
    }

    WdfWaitLockAcquire (deviceContext->waitLock, NULL);
    /* Of two starts racing here, the second finds streamOwner set and gets STATUS_DEVICE_BUSY. The
       handle may also have begun closing since the check above, so the callee tests that again. */
    status = TakeStreamOwnership (deviceContext, fileObject, framing, &sessionId);
    WdfWaitLockRelease (deviceContext->waitLock);

    if (!NT_SUCCESS (status))
    {
        WdfRequestComplete (request, status);
        return;
    }
    *(ULONG*) output = sessionId;
    WdfRequestCompleteWithInformation (request, STATUS_SUCCESS, sizeof (ULONG));
}

static void HandleStopStream (PDEVICE_CONTEXT deviceContext, WDFREQUEST request)
{
    WDFFILEOBJECT fileObject = WdfRequestGetFileObject (request);
    NTSTATUS status;

    status = CheckStreamControlAccess (FileGetContext (fileObject));
    if (!NT_SUCCESS (status))
    {
        WdfRequestComplete (request, status);
        return;
    }

    WdfWaitLockAcquire (deviceContext->waitLock, NULL);
    /* Only the handle that started the stream may stop it. With no stream owned, streamOwner is
       NULL and the stop is refused as well. */
    if (deviceContext->streamOwner != fileObject)
    {
        status = STATUS_ACCESS_DENIED;
    }
    else
    {
        /* Ownership ends even when stopping reports an error; the client still gets that status. */
        status = EndStreamOwnership (deviceContext);
        /* Cleared before the lock is released, so that a start waiting for it cannot have its new
           session's words wiped. */
        ClearPluginRequestWords (deviceContext->sharedBlock);
    }
    WdfWaitLockRelease (deviceContext->waitLock);

    WdfRequestComplete (request, status);
}

static void HandleReadDeviceLatency (PDEVICE_CONTEXT deviceContext, WDFREQUEST request)
{
    WDFMEMORY outputMemory;
    size_t outputLength = 0;
    NTSTATUS status;

    status = WdfRequestRetrieveOutputMemory (request, &outputMemory);
    if (!NT_SUCCESS (status))
    {
        WdfRequestComplete (request, status);
        return;
    }
    /* Called for the length only; the read itself is given the memory object. */
    WdfMemoryGetBuffer (outputMemory, &outputLength);
    if (outputLength < QTAVO_LATENCY_ANSWER_LENGTH)
    {
        WdfRequestComplete (request, STATUS_BUFFER_TOO_SMALL);
        return;
    }

    /* One read per device at a time; a second caller is told at once rather than made to wait. */
    if (InterlockedCompareExchange (&deviceContext->controlTransferBusy, 1, 0) != 0)
    {
        WdfRequestComplete (request, STATUS_DEVICE_BUSY);
        return;
    }
    status = ReadDeviceLatency (deviceContext, outputMemory);
    /* Reached whether the read succeeded or not; a claim left standing would refuse all later
       reads as busy. */
    InterlockedExchange (&deviceContext->controlTransferBusy, 0);

    /* A successful read reports 2 bytes, a failed one 0, so no partial answer is announced to the
       caller. */
    WdfRequestCompleteWithInformation (request, status, NT_SUCCESS (status) ? QTAVO_LATENCY_ANSWER_LENGTH : 0);
}

_Use_decl_annotations_
static void QTavoEvtIoDeviceControl (WDFQUEUE queue, WDFREQUEST request, size_t outputBufferLength,
                                     size_t inputBufferLength, ULONG ioControlCode)
{
    PDEVICE_CONTEXT deviceContext = DeviceGetContext (WdfIoQueueGetDevice (queue));

    PAGED_CODE ();

    /* Tested once here for all codes, because the start and stop paths use the block without
       checking it again. */
    if (deviceContext->sharedBlock == NULL)
    {
        WdfRequestComplete (request, STATUS_INVALID_DEVICE_STATE);
        return;
    }

    switch (ioControlCode)
    {
    case IOCTL_START_STREAM:
        HandleStartStream (deviceContext, request, outputBufferLength, inputBufferLength);
        break;
    case IOCTL_STOP_STREAM:
        HandleStopStream (deviceContext, request);
        break;
    case IOCTL_READ_DEVICE_LATENCY:
        HandleReadDeviceLatency (deviceContext, request);
        break;
    default:
        WdfRequestComplete (request, STATUS_INVALID_DEVICE_REQUEST);
        break;
    }
}

/* Every request is completed inside the dispatch call; there is nothing to suspend. */
_Use_decl_annotations_
static void QTavoEvtIoStop (WDFQUEUE queue, WDFREQUEST request, ULONG actionFlags)
{
    /* A request seen here is still held by its running handler, which will complete it; completing
       it here too would do so twice. */
    UNREFERENCED_PARAMETER (queue);
    UNREFERENCED_PARAMETER (request);
    UNREFERENCED_PARAMETER (actionFlags);
}
