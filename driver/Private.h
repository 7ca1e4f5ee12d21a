/*
    The clock-stream driver's private declarations: the per-device and per-handle contexts and
    the routines the driver's files share.
*/
#ifndef QTAVO_DRIVER_PRIVATE_H
#define QTAVO_DRIVER_PRIVATE_H

#include <ntddk.h>
#include <wdf.h>
#include <usb.h>
#include <wdfusb.h>

#include "QTavoProtocol.h"
#include "Trace.h"

#define QTAVO_SHARED_BLOCK_POOL_TAG 0x53484D45u   /* "SHME" */
#define QTAVO_LATENCY_ANSWER_LENGTH 2u

typedef struct _DEVICE_CONTEXT
{
    WDFUSBDEVICE usbDevice;              /* created at the first hardware preparation, kept for life */
    volatile LONG controlTransferBusy;   /* 1 while a latency read runs; interlocked only */
    WDFUSBINTERFACE usbInterface;        /* interface 2; NULL while the hardware is released */
    WDFUSBPIPE isochPipe;                /* the isochronous OUT pipe; NULL unless streaming */
    WDFWAITLOCK waitLock;                /* stream ownership, start and stop */
    WDFSPINLOCK spinLock;                /* stream and tracking state touched by transfer completions */
    EX_RUNDOWN_REF rundown;              /* around transfer completions */
    SharedSyncBlock* sharedBlock;        /* kernel address of the block */
    PMDL sharedBlockMdl;
    volatile LONG d0Ready;               /* 1 in the working power state; interlocked only */
    WDFFILEOBJECT streamOwner;           /* the handle that owns the stream, or NULL */
    ULONG sessionCounter;                /* the last session id handed out; never read from the block */
    BOOLEAN is44k;                       /* the running stream uses 44.1 kHz framing */
    BOOLEAN streaming;                   /* the streaming alternate setting is selected */
} DEVICE_CONTEXT, *PDEVICE_CONTEXT;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME (DEVICE_CONTEXT, DeviceGetContext)

typedef struct _FILE_CONTEXT
{
    PVOID mappedAddress;                 /* this handle's user-mode view of the block, or NULL */
    PEPROCESS mappedProcess;             /* the process the view lives in, referenced, or NULL */
    WDFWAITLOCK fileLock;                /* mapping against cleanup */
    volatile LONG closing;               /* 1 once cleanup has begun; interlocked only */
    BOOLEAN writeAccess;                 /* opened with write access: may map, start and stop */
} FILE_CONTEXT, *PFILE_CONTEXT;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME (FILE_CONTEXT, FileGetContext)

/* The block's control words are shared with user mode: every access is a single atomic one. */
FORCEINLINE ULONG BlockRead (volatile uint32_t* word)
{
    return (ULONG) InterlockedCompareExchange ((volatile LONG*) word, 0, 0);
}

FORCEINLINE void BlockWrite (volatile uint32_t* word, ULONG value)
{
    InterlockedExchange ((volatile LONG*) word, (LONG) value);
}

/* Driver.c */
DRIVER_INITIALIZE DriverEntry;

/* Device.c */
EVT_WDF_DRIVER_DEVICE_ADD QTavoEvtDeviceAdd;

/* File.c */
EVT_WDF_DEVICE_FILE_CREATE QTavoEvtDeviceFileCreate;
EVT_WDF_FILE_CLEANUP QTavoEvtFileCleanup;
EVT_WDF_FILE_CLOSE QTavoEvtFileClose;
BOOLEAN FileHasView (PFILE_CONTEXT fileContext);

/* Mapping.c */
EVT_WDF_IO_IN_CALLER_CONTEXT QTavoEvtIoInCallerContext;

/* Queue.c */
NTSTATUS QueueInitialize (WDFDEVICE device);

/* Usb.c */
NTSTATUS ConfigureUsbDevice (WDFDEVICE device, PDEVICE_CONTEXT deviceContext);
NTSTATUS SelectAlternateSetting (PDEVICE_CONTEXT deviceContext, UCHAR settingIndex);
WDFUSBPIPE FindStreamPipe (PDEVICE_CONTEXT deviceContext);
NTSTATUS ReadDeviceLatency (PDEVICE_CONTEXT deviceContext, WDFMEMORY outputMemory);

/* Stream.c: all with waitLock held. */
NTSTATUS StartStreaming (PDEVICE_CONTEXT deviceContext);
NTSTATUS StopStreaming (PDEVICE_CONTEXT deviceContext);
NTSTATUS TakeStreamOwnership (PDEVICE_CONTEXT deviceContext, WDFFILEOBJECT owner, ULONG framing, PULONG sessionId);
NTSTATUS EndStreamOwnership (PDEVICE_CONTEXT deviceContext);
void ClearPluginRequestWords (SharedSyncBlock* block);

#endif /* QTAVO_DRIVER_PRIVATE_H */
