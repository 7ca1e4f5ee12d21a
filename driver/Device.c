/* Device creation, hardware preparation and release, and the working power state. */

#include "Private.h"

static EVT_WDF_OBJECT_CONTEXT_CLEANUP QTavoEvtDeviceContextCleanup;
static EVT_WDF_DEVICE_PREPARE_HARDWARE QTavoEvtDevicePrepareHardware;
static EVT_WDF_DEVICE_RELEASE_HARDWARE QTavoEvtDeviceReleaseHardware;
static EVT_WDF_DEVICE_D0_ENTRY QTavoEvtDeviceD0Entry;
static EVT_WDF_DEVICE_D0_EXIT QTavoEvtDeviceD0Exit;

/* Everything set on deviceInit has to come before WdfDeviceCreate, which consumes it. Failures
   after that call just return: the framework deletes the device when the add callback fails, and
   the context cleanup then frees whatever had been allocated so far. */
static NTSTATUS CreateDevice (PWDFDEVICE_INIT deviceInit)
{
    WDF_PNPPOWER_EVENT_CALLBACKS pnpPowerCallbacks;
    WDF_FILEOBJECT_CONFIG fileConfig;
    WDF_OBJECT_ATTRIBUTES attributes;
    WDFDEVICE device;
    PDEVICE_CONTEXT deviceContext;
    NTSTATUS status;

    PAGED_CODE ();

    WDF_PNPPOWER_EVENT_CALLBACKS_INIT (&pnpPowerCallbacks);
    pnpPowerCallbacks.EvtDeviceD0Entry = QTavoEvtDeviceD0Entry;
    pnpPowerCallbacks.EvtDeviceD0Exit = QTavoEvtDeviceD0Exit;
    pnpPowerCallbacks.EvtDevicePrepareHardware = QTavoEvtDevicePrepareHardware;
    pnpPowerCallbacks.EvtDeviceReleaseHardware = QTavoEvtDeviceReleaseHardware;
    WdfDeviceInitSetPnpPowerEventCallbacks (deviceInit, &pnpPowerCallbacks);

    WDF_FILEOBJECT_CONFIG_INIT (&fileConfig, QTavoEvtDeviceFileCreate, QTavoEvtFileClose, QTavoEvtFileCleanup);
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE (&attributes, FILE_CONTEXT);
    WdfDeviceInitSetFileObjectConfig (deviceInit, &fileConfig, &attributes);

    /* This callback runs in the calling process's context, before the framework queues the
       request, so user addresses still belong to the right process there. */
    WdfDeviceInitSetIoInCallerContextCallback (deviceInit, QTavoEvtIoInCallerContext);

    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE (&attributes, DEVICE_CONTEXT);
    /* The framework zero-fills the context, so the cleanup can tell by NULL which allocations were
       never made. */
    attributes.EvtCleanupCallback = QTavoEvtDeviceContextCleanup;
    status = WdfDeviceCreate (&deviceInit, &attributes, &device);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    deviceContext = DeviceGetContext (device);
    ExInitializeRundownProtection (&deviceContext->rundown);

    WDF_OBJECT_ATTRIBUTES_INIT (&attributes);
    /* Parented to the device, the lock is deleted along with it and needs no release of its own. */
    attributes.ParentObject = device;
    status = WdfSpinLockCreate (&attributes, &deviceContext->spinLock);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    /* Zero-filled by the pool. */
    deviceContext->sharedBlock = (SharedSyncBlock*) ExAllocatePool2 (POOL_FLAG_NON_PAGED, sizeof (SharedSyncBlock),
                                                                     QTAVO_SHARED_BLOCK_POOL_TAG);
    if (deviceContext->sharedBlock == NULL)
    {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    deviceContext->sharedBlockMdl = IoAllocateMdl (deviceContext->sharedBlock, sizeof (SharedSyncBlock), FALSE, FALSE, NULL);
    if (deviceContext->sharedBlockMdl == NULL)
    {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    /* Non-paged pool is resident already, so the MDL is only filled in and no pages are locked.
       That is why the cleanup frees it without unlocking anything. */
    MmBuildMdlForNonPagedPool (deviceContext->sharedBlockMdl);

    WDF_OBJECT_ATTRIBUTES_INIT (&attributes);
    attributes.ParentObject = device;
    status = WdfWaitLockCreate (&attributes, &deviceContext->waitLock);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    /* The framework enables the interface only once the device has started, so no open can arrive
       before the queues below exist. */
    status = WdfDeviceCreateDeviceInterface (device, &GUID_DEVINTERFACE_SYNC_STREAM, NULL);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    return QueueInitialize (device);
}

_Use_decl_annotations_
NTSTATUS QTavoEvtDeviceAdd (WDFDRIVER driver, PWDFDEVICE_INIT deviceInit)
{
    UNREFERENCED_PARAMETER (driver);
    PAGED_CODE ();
    return CreateDevice (deviceInit);
}

_Use_decl_annotations_
static void QTavoEvtDeviceContextCleanup (WDFOBJECT device)
{
    PDEVICE_CONTEXT deviceContext = DeviceGetContext (device);

    PAGED_CODE ();

    /* Runs for a half-built device too, hence the NULL tests. The MDL goes first because it
       describes the block's memory. */
    if (deviceContext->sharedBlockMdl != NULL)
    {
        IoFreeMdl (deviceContext->sharedBlockMdl);
        deviceContext->sharedBlockMdl = NULL;
    }
    if (deviceContext->sharedBlock != NULL)
    {
        ExFreePoolWithTag (deviceContext->sharedBlock, QTAVO_SHARED_BLOCK_POOL_TAG);
        deviceContext->sharedBlock = NULL;
    }
}

_Use_decl_annotations_
static NTSTATUS QTavoEvtDevicePrepareHardware (WDFDEVICE device, WDFCMRESLIST resourcesRaw, WDFCMRESLIST resourcesTranslated)
{
    UNREFERENCED_PARAMETER (resourcesRaw);
    UNREFERENCED_PARAMETER (resourcesTranslated);
    PAGED_CODE ();
    /* A USB function driver gets no memory or interrupt resources, so both lists are ignored. A
       failure here keeps the device from starting. */
    return ConfigureUsbDevice (device, DeviceGetContext (device));
}

_Use_decl_annotations_
static NTSTATUS QTavoEvtDeviceReleaseHardware (WDFDEVICE device, WDFCMRESLIST resourcesTranslated)
{
    PDEVICE_CONTEXT deviceContext = DeviceGetContext (device);

    UNREFERENCED_PARAMETER (resourcesTranslated);
    PAGED_CODE ();

    /* The flag falls before the handles are cleared, so it does not read as ready while they are
       already NULL. */
    InterlockedExchange (&deviceContext->d0Ready, 0);
    deviceContext->isochPipe = NULL;
    deviceContext->usbInterface = NULL;
    return STATUS_SUCCESS;
}

_Use_decl_annotations_
static NTSTATUS QTavoEvtDeviceD0Entry (WDFDEVICE device, WDF_POWER_DEVICE_STATE previousState)
{
    UNREFERENCED_PARAMETER (previousState);
    /* On a return from low power the framework enters D0 without preparing the hardware again, so
       the pipe and interface found earlier are still in use. */
    InterlockedExchange (&DeviceGetContext (device)->d0Ready, 1);
    return STATUS_SUCCESS;
}

_Use_decl_annotations_
static NTSTATUS QTavoEvtDeviceD0Exit (WDFDEVICE device, WDF_POWER_DEVICE_STATE targetState)
{
    PDEVICE_CONTEXT deviceContext = DeviceGetContext (device);
    NTSTATUS status;

    UNREFERENCED_PARAMETER (targetState);
    PAGED_CODE ();

    /* Cleared before the wait for the lock, so whoever holds the lock meanwhile can already see
       that the device is leaving D0. */
    InterlockedExchange (&deviceContext->d0Ready, 0);

    /* A NULL timeout waits without limit; the stream is ended only once the current holder has let
       go. */
    WdfWaitLockAcquire (deviceContext->waitLock, NULL);
    status = EndStreamOwnership (deviceContext);
    WdfWaitLockRelease (deviceContext->waitLock);

    /* A unit that is already gone has nothing left to stop. */
    if (status == STATUS_NO_SUCH_DEVICE || status == STATUS_DEVICE_NOT_CONNECTED)
    {
        status = STATUS_SUCCESS;
    }
    /* Other errors are passed on, and the framework then treats the device as failed. */
    return status;
}
