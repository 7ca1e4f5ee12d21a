/* Driver and device objects, their plug-and-play and power callbacks, and file objects. */
#ifndef QTAVO_WDFDEVICE_H
#define QTAVO_WDFDEVICE_H

#include "wdftypes.h"

/* C linkage lets drivers written in C and callers written in C++ link to the same functions. */
KX_BEGIN_DECLS

/* ------------------------------------------------------------------ driver */
typedef NTSTATUS EVT_WDF_DRIVER_DEVICE_ADD (WDFDRIVER driver, PWDFDEVICE_INIT deviceInit);
/* The function type lets a driver declare its callback by role, so the compiler checks the
   signature; this pointer type is what the config stores. */
typedef EVT_WDF_DRIVER_DEVICE_ADD* PFN_WDF_DRIVER_DEVICE_ADD;
typedef void EVT_WDF_DRIVER_UNLOAD (WDFDRIVER driver);
typedef EVT_WDF_DRIVER_UNLOAD* PFN_WDF_DRIVER_UNLOAD;

typedef struct _WDF_DRIVER_CONFIG
{
    ULONG Size;
    PFN_WDF_DRIVER_DEVICE_ADD EvtDriverDeviceAdd;
    PFN_WDF_DRIVER_UNLOAD EvtDriverUnload;
    ULONG DriverInitFlags;
    ULONG DriverPoolTag;
} WDF_DRIVER_CONFIG, *PWDF_DRIVER_CONFIG;

/* Clears the whole structure, so the unload callback, flags and pool tag have to be set after this
   call or they are lost. */
FORCEINLINE void WDF_DRIVER_CONFIG_INIT (PWDF_DRIVER_CONFIG config, PFN_WDF_DRIVER_DEVICE_ADD deviceAdd)
{
    memset (config, 0, sizeof (*config));
    config->Size = sizeof (*config);
    config->EvtDriverDeviceAdd = deviceAdd;
}

NTSTATUS WdfDriverCreate (PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath,
                          PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig,
                          WDFDRIVER* driver);

/* ------------------------------------------------------------------ plug and play, power */
typedef enum _WDF_POWER_DEVICE_STATE
{
    /* The numbers do not match the state names: D0 is 1 and D3 is 4. Zero is invalid, so a
       zero-filled state is not mistaken for D0. */
    WdfPowerDeviceInvalid = 0,
    WdfPowerDeviceD0,
    WdfPowerDeviceD1,
    WdfPowerDeviceD2,
    WdfPowerDeviceD3,
    WdfPowerDeviceD3Final,
    WdfPowerDevicePrepareForHibernation
} WDF_POWER_DEVICE_STATE;

/* Receives the state being left, whereas the exit callback receives the state being entered. */
typedef NTSTATUS EVT_WDF_DEVICE_D0_ENTRY (WDFDEVICE device, WDF_POWER_DEVICE_STATE previousState);
typedef EVT_WDF_DEVICE_D0_ENTRY* PFN_WDF_DEVICE_D0_ENTRY;
typedef NTSTATUS EVT_WDF_DEVICE_D0_EXIT (WDFDEVICE device, WDF_POWER_DEVICE_STATE targetState);
typedef EVT_WDF_DEVICE_D0_EXIT* PFN_WDF_DEVICE_D0_EXIT;
/* Runs before the device first enters D0; the release callback is its counterpart and runs after
   the device has left D0. */
typedef NTSTATUS EVT_WDF_DEVICE_PREPARE_HARDWARE (WDFDEVICE device, WDFCMRESLIST resourcesRaw, WDFCMRESLIST resourcesTranslated);
typedef EVT_WDF_DEVICE_PREPARE_HARDWARE* PFN_WDF_DEVICE_PREPARE_HARDWARE;
typedef NTSTATUS EVT_WDF_DEVICE_RELEASE_HARDWARE (WDFDEVICE device, WDFCMRESLIST resourcesTranslated);
typedef EVT_WDF_DEVICE_RELEASE_HARDWARE* PFN_WDF_DEVICE_RELEASE_HARDWARE;

typedef struct _WDF_PNPPOWER_EVENT_CALLBACKS
{
    ULONG Size;
    PFN_WDF_DEVICE_D0_ENTRY EvtDeviceD0Entry;
    PFN_WDF_DEVICE_D0_EXIT EvtDeviceD0Exit;
    PFN_WDF_DEVICE_PREPARE_HARDWARE EvtDevicePrepareHardware;
    PFN_WDF_DEVICE_RELEASE_HARDWARE EvtDeviceReleaseHardware;
} WDF_PNPPOWER_EVENT_CALLBACKS, *PWDF_PNPPOWER_EVENT_CALLBACKS;

/* A callback left null is one the driver does not handle. Fill in the others after this call, as
   it clears them. */
FORCEINLINE void WDF_PNPPOWER_EVENT_CALLBACKS_INIT (PWDF_PNPPOWER_EVENT_CALLBACKS callbacks)
{
    memset (callbacks, 0, sizeof (*callbacks));
    callbacks->Size = sizeof (*callbacks);
}

/* Belongs before WdfDeviceCreate, which consumes the init structure; the same goes for the other
   WdfDeviceInitSet functions. */
void WdfDeviceInitSetPnpPowerEventCallbacks (PWDFDEVICE_INIT deviceInit, PWDF_PNPPOWER_EVENT_CALLBACKS callbacks);

/* ------------------------------------------------------------------ file objects
   Order per handle: create, then requests, then cleanup when the handle is closed (requests
   already sent may still run), then close once no request of the handle is left. */
typedef void EVT_WDF_DEVICE_FILE_CREATE (WDFDEVICE device, WDFREQUEST request, WDFFILEOBJECT fileObject);
/* The create callback returns nothing: the result of the open is the status with which it
   completes the request. */
typedef EVT_WDF_DEVICE_FILE_CREATE* PFN_WDF_DEVICE_FILE_CREATE;
typedef void EVT_WDF_FILE_CLOSE (WDFFILEOBJECT fileObject);
typedef EVT_WDF_FILE_CLOSE* PFN_WDF_FILE_CLOSE;
typedef void EVT_WDF_FILE_CLEANUP (WDFFILEOBJECT fileObject);
typedef EVT_WDF_FILE_CLEANUP* PFN_WDF_FILE_CLEANUP;

typedef enum _WDF_FILEOBJECT_CLASS
{
    WdfFileObjectInvalid = 0,
    WdfFileObjectNotRequired,
    WdfFileObjectWdfCanUseFsContext,
    WdfFileObjectWdfCanUseFsContext2,
    WdfFileObjectWdfCannotUseFsContexts
} WDF_FILEOBJECT_CLASS;

typedef struct _WDF_FILEOBJECT_CONFIG
{
    ULONG Size;
    PFN_WDF_DEVICE_FILE_CREATE EvtDeviceFileCreate;
    PFN_WDF_FILE_CLOSE EvtFileClose;
    PFN_WDF_FILE_CLEANUP EvtFileCleanup;
    WDF_TRI_STATE AutoForwardCleanupClose;
    WDF_FILEOBJECT_CLASS FileObjectClass;
} WDF_FILEOBJECT_CONFIG, *PWDF_FILEOBJECT_CONFIG;

/* Close comes before cleanup in the parameters although cleanup runs first. Both have the same
   function type, so the compiler does not notice when they are swapped. */
FORCEINLINE void WDF_FILEOBJECT_CONFIG_INIT (PWDF_FILEOBJECT_CONFIG config, PFN_WDF_DEVICE_FILE_CREATE create,
                                             PFN_WDF_FILE_CLOSE close, PFN_WDF_FILE_CLEANUP cleanup)
{
    memset (config, 0, sizeof (*config));
    config->Size = sizeof (*config);
    config->EvtDeviceFileCreate = create;
    config->EvtFileClose = close;
    config->EvtFileCleanup = cleanup;
    config->AutoForwardCleanupClose = WdfUseDefault;
    /* Has to follow the zero fill, since zero is WdfFileObjectInvalid. The value tells the
       framework to leave the file object's FsContext fields alone. */
    config->FileObjectClass = WdfFileObjectWdfCannotUseFsContexts;
}

void WdfDeviceInitSetFileObjectConfig (PWDFDEVICE_INIT deviceInit, PWDF_FILEOBJECT_CONFIG fileObjectConfig,
                                       PWDF_OBJECT_ATTRIBUTES fileObjectAttributes);
/* Cleanup and close receive only the file object, so this is their way back to the device. */
WDFDEVICE WdfFileObjectGetDevice (WDFFILEOBJECT fileObject);

/* ------------------------------------------------------------------ devices */
/* Runs in the thread (and process) that sent the request, before any queue sees it. */
typedef void EVT_WDF_IO_IN_CALLER_CONTEXT (WDFDEVICE device, WDFREQUEST request);
/* The callback has to pass each request on with WdfDeviceEnqueueRequest or complete it; otherwise
   the request stays pending. */
typedef EVT_WDF_IO_IN_CALLER_CONTEXT* PFN_WDF_IO_IN_CALLER_CONTEXT;

void WdfDeviceInitSetIoInCallerContextCallback (PWDFDEVICE_INIT deviceInit, PFN_WDF_IO_IN_CALLER_CONTEXT callback);

/* Consumes *deviceInit (set to NULL on success). */
NTSTATUS WdfDeviceCreate (PWDFDEVICE_INIT* deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes, WDFDEVICE* device);
/* Needs the device handle, so it comes after WdfDeviceCreate. Clients find the device by the
   interface class registered here. */
NTSTATUS WdfDeviceCreateDeviceInterface (WDFDEVICE device, const GUID* interfaceClassGuid, PCUNICODE_STRING referenceString);
/* Hands a request taken in caller context to the device's queue for its I/O type. */
NTSTATUS WdfDeviceEnqueueRequest (WDFDEVICE device, WDFREQUEST request);

KX_END_DECLS

#endif /* QTAVO_WDFDEVICE_H */
