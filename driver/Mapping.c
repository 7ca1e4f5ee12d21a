/* The block's user-mode views: made in the sending thread so that they land in the client's process. */

#include "Private.h"

/* Answers the request for a user-mode view of the shared block and passes all other requests on to
   the device's queue. The callback checks the power state, the block, the handle's write access
   and the requestor mode, in that order, before it calls the mapping routine. That routine works
   under the handle's fileLock, gives a handle one view at a time, records the view and its process
   in the file context, and completes the request on success and failure alike. */
static void MapSharedBlockForCaller (PDEVICE_CONTEXT deviceContext, WDFREQUEST request, size_t outputLength)
{
    PFILE_CONTEXT fileContext = FileGetContext (WdfRequestGetFileObject (request));
    PVOID output = NULL;
    /* Volatile, so that the value is still reliable after an exception has left the __try block. */
    PVOID volatile address = NULL;
    NTSTATUS status;
    ULONG_PTR information = 0;

    WdfWaitLockAcquire (fileContext->fileLock, NULL);

    /* Exchanging 0 for 0 only reads the flag, atomically. A handle whose cleanup has begun must
       not gain a new view. */
    if (InterlockedCompareExchange (&fileContext->closing, 0, 0) != 0)
    {
        status = STATUS_FILE_CLOSED;
    }
    else if (fileContext->mappedAddress != NULL)
    {
        status = STATUS_ADDRESS_ALREADY_ASSOCIATED;
    }
    else if (outputLength < sizeof (ULONG64))
    {
        status = STATUS_BUFFER_TOO_SMALL;
    }
    else
    {
        /* The answer's buffer is secured before anything is mapped, so a failure here leaves no
           view to undo. */
        status = WdfRequestRetrieveOutputBuffer (request, sizeof (ULONG64), &output, NULL);
    }

    if (NT_SUCCESS (status))
    {
        /* For UserMode a failed mapping raises an exception instead of returning NULL; unhandled,
           it would bring the system down. */
        __try
        {
            address = MmMapLockedPagesSpecifyCache (deviceContext->sharedBlockMdl, UserMode, MmCached, NULL, FALSE,
                                                    NormalPagePriority);
        }
        __except (EXCEPTION_EXECUTE_HANDLER)
        {
            status = STATUS_ACCESS_VIOLATION;
        }
    }

    if (NT_SUCCESS (status) && address == NULL)
    {
        status = STATUS_INSUFFICIENT_RESOURCES;
    }

    if (NT_SUCCESS (status))
    {
        PublishUnitWords (deviceContext);
        fileContext->mappedProcess = IoGetCurrentProcess ();
        /* The reference keeps the process object valid while the file context points to it, and
           has to be dropped when the view goes. */
        ObReferenceObject (fileContext->mappedProcess);
        fileContext->mappedAddress = address;
        *(ULONG64*) output = (ULONG64) (ULONG_PTR) address;
        information = sizeof (ULONG64);
    }

    WdfWaitLockRelease (fileContext->fileLock);
    WdfRequestCompleteWithInformation (request, status, information);
}

_Use_decl_annotations_
void QTavoEvtIoInCallerContext (WDFDEVICE device, WDFREQUEST request)
{
    PDEVICE_CONTEXT deviceContext = DeviceGetContext (device);
    WDF_REQUEST_PARAMETERS parameters;
    NTSTATUS status;

    WDF_REQUEST_PARAMETERS_INIT (&parameters);
    WdfRequestGetParameters (request, &parameters);

    if (parameters.Type != WdfRequestTypeDeviceControl
        || parameters.Parameters.DeviceIoControl.IoControlCode != IOCTL_MAP_SHARED_BLOCK)
    {
        /* After a successful enqueue the request belongs to the queue; only a failed one is still
           ours to complete. */
        status = WdfDeviceEnqueueRequest (device, request);
        if (!NT_SUCCESS (status))
        {
            WdfRequestComplete (request, status);
        }
        return;
    }

    if (InterlockedCompareExchange (&deviceContext->d0Ready, 1, 1) != 1)
    {
        WdfRequestComplete (request, STATUS_DEVICE_NOT_READY);
    }
    else if (deviceContext->sharedBlock == NULL)
    {
        WdfRequestComplete (request, STATUS_INVALID_DEVICE_STATE);
    }
    else if (!FileGetContext (WdfRequestGetFileObject (request))->writeAccess)
    {
        WdfRequestComplete (request, STATUS_ACCESS_DENIED);
    }
    else if (WdfRequestGetRequestorMode (request) != UserMode)
    {
        /* A kernel-mode sender has no client process to map into. */
        WdfRequestComplete (request, STATUS_INVALID_DEVICE_REQUEST);
    }
    else
    {
        MapSharedBlockForCaller (deviceContext, request, parameters.Parameters.DeviceIoControl.OutputBufferLength);
    }
}
