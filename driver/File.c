/* Handles: creation with their lock, and cleanup that ends their ownership and removes their view. */

#include "Private.h"

_Use_decl_annotations_
void QTavoEvtDeviceFileCreate (WDFDEVICE device, WDFREQUEST request, WDFFILEOBJECT fileObject)
{
    PFILE_CONTEXT fileContext = FileGetContext (fileObject);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_REQUEST_PARAMETERS parameters;
    NTSTATUS status;

    UNREFERENCED_PARAMETER (device);
    PAGED_CODE ();

    WDF_REQUEST_PARAMETERS_INIT (&parameters);
    WdfRequestGetParameters (request, &parameters);
    fileContext->writeAccess = parameters.Parameters.Create.SecurityContext != NULL
                               && (parameters.Parameters.Create.SecurityContext->DesiredAccess & FILE_WRITE_DATA) != 0;

    WDF_OBJECT_ATTRIBUTES_INIT (&attributes);
    attributes.ParentObject = fileObject;
    status = WdfWaitLockCreate (&attributes, &fileContext->fileLock);
    WdfRequestComplete (request, status);
}

BOOLEAN FileHasView (PFILE_CONTEXT fileContext)
{
    BOOLEAN hasView;

    WdfWaitLockAcquire (fileContext->fileLock, NULL);
    hasView = fileContext->mappedAddress != NULL;
    WdfWaitLockRelease (fileContext->fileLock);
    return hasView;
}

/* Unmaps a view in the current process context. */
static void UnmapViewHere (PVOID address, PMDL mdl)
{
    __try
    {
        MmUnmapLockedPages (address, mdl);
    }
    __except (EXCEPTION_EXECUTE_HANDLER)
    {
        /* The view is gone either way; nothing else can be done for it. */
    }
}

/* Unmaps a view in the process that holds it, whichever process the caller runs in. */
static void UnmapView (PDEVICE_CONTEXT deviceContext, PVOID address, PEPROCESS process)
{
    KAPC_STATE apcState;

    if (process == IoGetCurrentProcess ())
    {
        UnmapViewHere (address, deviceContext->sharedBlockMdl);
        return;
    }

    KeStackAttachProcess (process, &apcState);
    UnmapViewHere (address, deviceContext->sharedBlockMdl);
    KeUnstackDetachProcess (&apcState);
}

_Use_decl_annotations_
void QTavoEvtFileCleanup (WDFFILEOBJECT fileObject)
{
    PFILE_CONTEXT fileContext = FileGetContext (fileObject);
    PDEVICE_CONTEXT deviceContext = DeviceGetContext (WdfFileObjectGetDevice (fileObject));
    PVOID address;
    PEPROCESS process;

    PAGED_CODE ();

    /* Set first, so that a start racing this cleanup cannot make the closing handle the owner. */
    InterlockedExchange (&fileContext->closing, 1);

    WdfWaitLockAcquire (deviceContext->waitLock, NULL);
    if (deviceContext->streamOwner == fileObject)
    {
        LeaveStreamToWindDown (deviceContext);
    }
    WdfWaitLockRelease (deviceContext->waitLock);

    WdfWaitLockAcquire (fileContext->fileLock, NULL);
    address = fileContext->mappedAddress;
    process = fileContext->mappedProcess;
    fileContext->mappedAddress = NULL;
    fileContext->mappedProcess = NULL;
    WdfWaitLockRelease (fileContext->fileLock);

    if (address != NULL && process != NULL)
    {
        UnmapView (deviceContext, address, process);
    }
    if (process != NULL)
    {
        ObDereferenceObject (process);
    }
}

_Use_decl_annotations_
void QTavoEvtFileClose (WDFFILEOBJECT fileObject)
{
    UNREFERENCED_PARAMETER (fileObject);
    PAGED_CODE ();
}
