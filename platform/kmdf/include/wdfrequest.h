/* Queues, requests, memory objects and I/O targets. */
#ifndef QTAVO_WDFREQUEST_H
#define QTAVO_WDFREQUEST_H

#include "wdftypes.h"

/* Carries a driver's I/O from arrival to completion. A queue configuration names the callbacks
   that receive requests; the retrieve calls reach a request's buffers and a completion call ends
   it. For its own I/O a driver creates a request, sets a completion routine, sends it to an I/O
   target and reads the outcome from the status or completion parameters, after which reuse
   prepares it for another round. Structures with a Size field start with their inline INIT helper,
   which zeroes them, so further fields are set after it. */
KX_BEGIN_DECLS

/* ------------------------------------------------------------------ memory objects */
typedef struct _WDFMEMORY_OFFSET
{
    /* With BufferLength this picks a byte range inside a memory object: offset 16 and length 32
       name bytes 16 to 47. */
    size_t BufferOffset;
    size_t BufferLength;
} WDFMEMORY_OFFSET, *PWDFMEMORY_OFFSET;

/* The buffer belongs to the memory object and goes away with it, so it is not freed separately
   through ExFreePoolWithTag. */
NTSTATUS WdfMemoryCreate (PWDF_OBJECT_ATTRIBUTES attributes, POOL_TYPE poolType, ULONG poolTag,
                          size_t bufferSize, WDFMEMORY* memory, PVOID* buffer);
PVOID    WdfMemoryGetBuffer (WDFMEMORY memory, size_t* bufferSize);

/* ------------------------------------------------------------------ requests */
typedef enum _WDF_REQUEST_TYPE
{
    /* Values up to 0x12 equal the WDM major function codes, so they cannot be renumbered. Since
       create is 0, a zeroed type field reads as a create request, not as "no type". */
    WdfRequestTypeCreate = 0x0,
    WdfRequestTypeClose = 0x2,
    WdfRequestTypeRead = 0x3,
    WdfRequestTypeWrite = 0x4,
    WdfRequestTypeDeviceControl = 0xE,
    WdfRequestTypeDeviceControlInternal = 0xF,
    WdfRequestTypeCleanup = 0x12,
    WdfRequestTypeOther = 0x100,
    WdfRequestTypeUsb = 0x101,
    WdfRequestTypeNoFormat = 0xFF
} WDF_REQUEST_TYPE;

typedef struct _WDF_REQUEST_PARAMETERS
{
    USHORT Size;
    UCHAR MinorFunction;
    /* Tells which member of Parameters holds data, so it is read before the union: Create for a
       create request, DeviceIoControl for the device control types. */
    WDF_REQUEST_TYPE Type;
    union
    {
        struct
        {
            PIO_SECURITY_CONTEXT SecurityContext;
            /* As in WDM, the top 8 bits are the create disposition and the low 24 the create
               options: 0x01000040 is disposition 1 with options 0x40. Mask before comparing. */
            ULONG Options;
            USHORT FileAttributes;
            USHORT ShareAccess;
            ULONG EaLength;
        } Create;
        struct
        {
            /* Output stands before input, as in the device control callback. Both are size_t, so a
               swap compiles without a warning. */
            size_t OutputBufferLength;
            size_t InputBufferLength;
            ULONG IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
    } Parameters;
} WDF_REQUEST_PARAMETERS, *PWDF_REQUEST_PARAMETERS;

/* Run this before WdfRequestGetParameters. Until that call has filled the structure, the zeroed
   Type looks like WdfRequestTypeCreate and means nothing. */
FORCEINLINE void WDF_REQUEST_PARAMETERS_INIT (PWDF_REQUEST_PARAMETERS parameters)
{
    memset (parameters, 0, sizeof (*parameters));
    parameters->Size = sizeof (*parameters);
}

/* Lets the completion parameters point at the USB details without this header including wdfusb.h,
   which itself builds on the framework headers. */
struct _WDF_USB_REQUEST_COMPLETION_PARAMS;

typedef struct _WDF_REQUEST_COMPLETION_PARAMS
{
    ULONG Size;
    WDF_REQUEST_TYPE Type;
    struct { NTSTATUS Status; ULONG_PTR Information; } IoStatus;
    union
    {
        /* NULL after the INIT helper. Follow it only when Type is WdfRequestTypeUsb; it is a
           pointer and not a copy, so the details do not live as long as this structure by
           themselves. */
        struct { struct _WDF_USB_REQUEST_COMPLETION_PARAMS* Completion; } Usb;
    } Parameters;
} WDF_REQUEST_COMPLETION_PARAMS, *PWDF_REQUEST_COMPLETION_PARAMS;

FORCEINLINE void WDF_REQUEST_COMPLETION_PARAMS_INIT (PWDF_REQUEST_COMPLETION_PARAMS params)
{
    memset (params, 0, sizeof (*params));
    params->Size = sizeof (*params);
    /* Zero would mean WdfRequestTypeCreate, so the unfilled state needs this explicit value. */
    params->Type = WdfRequestTypeNoFormat;
}

/* Runs at or below dispatch level, possibly on several processors at once. */
typedef void EVT_WDF_REQUEST_COMPLETION_ROUTINE (WDFREQUEST request, WDFIOTARGET target,
                                                 PWDF_REQUEST_COMPLETION_PARAMS params, WDFCONTEXT context);
typedef EVT_WDF_REQUEST_COMPLETION_ROUTINE* PFN_WDF_REQUEST_COMPLETION_ROUTINE;

typedef enum _WDF_REQUEST_SEND_OPTIONS_FLAGS
{
    WDF_REQUEST_SEND_OPTION_TIMEOUT = 0x00000001,
    WDF_REQUEST_SEND_OPTION_SYNCHRONOUS = 0x00000002,
    WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE = 0x00000004,
    /* Hands the request over for good: no completion routine of the driver runs, and after a
       successful send the driver must not complete it. */
    WDF_REQUEST_SEND_OPTION_SEND_AND_FORGET = 0x00000008
} WDF_REQUEST_SEND_OPTIONS_FLAGS;

typedef struct _WDF_REQUEST_SEND_OPTIONS
{
    ULONG Size;
    ULONG Flags;
    /* In 100-ns units, negative for a time relative to now: WDF_REL_TIMEOUT_IN_MS (500) gives
       -5000000. */
    LONGLONG Timeout;
} WDF_REQUEST_SEND_OPTIONS, *PWDF_REQUEST_SEND_OPTIONS;

#define WDF_NO_SEND_OPTIONS NULL

FORCEINLINE void WDF_REQUEST_SEND_OPTIONS_INIT (PWDF_REQUEST_SEND_OPTIONS options, ULONG flags)
{
    memset (options, 0, sizeof (*options));
    options->Size = sizeof (*options);
    options->Flags = flags;
}

/* Call it after the INIT helper, which overwrites Flags and clears Timeout. The flag is ORed in,
   so a synchronous send (0x2) becomes 0x3 and stays synchronous. */
FORCEINLINE void WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT (PWDF_REQUEST_SEND_OPTIONS options, LONGLONG timeout)
{
    options->Flags |= WDF_REQUEST_SEND_OPTION_TIMEOUT;
    options->Timeout = timeout;
}

typedef enum _WDF_REQUEST_REUSE_FLAGS { WDF_REQUEST_REUSE_NO_FLAGS = 0, WDF_REQUEST_REUSE_SET_NEW_IRP = 1 } WDF_REQUEST_REUSE_FLAGS;

typedef struct _WDF_REQUEST_REUSE_PARAMS
{
    ULONG Size;
    ULONG Flags;
    NTSTATUS Status;
    /* The INIT helper leaves this NULL, which suits WDF_REQUEST_REUSE_NO_FLAGS; with
       WDF_REQUEST_REUSE_SET_NEW_IRP the caller fills it in afterwards. */
    PIRP NewIrp;
} WDF_REQUEST_REUSE_PARAMS, *PWDF_REQUEST_REUSE_PARAMS;

FORCEINLINE void WDF_REQUEST_REUSE_PARAMS_INIT (PWDF_REQUEST_REUSE_PARAMS params, ULONG flags, NTSTATUS status)
{
    memset (params, 0, sizeof (*params));
    params->Size = sizeof (*params);
    params->Flags = flags;
    params->Status = status;
}

void            WdfRequestGetParameters (WDFREQUEST request, PWDF_REQUEST_PARAMETERS parameters);
WDFFILEOBJECT   WdfRequestGetFileObject (WDFREQUEST request);
KPROCESSOR_MODE WdfRequestGetRequestorMode (WDFREQUEST request);
/* Fail with STATUS_BUFFER_TOO_SMALL when the buffer is shorter than minimumRequiredSize or absent. */
NTSTATUS WdfRequestRetrieveInputBuffer (WDFREQUEST request, size_t minimumRequiredSize, PVOID* buffer, size_t* length);
/* For a METHOD_BUFFERED control code, input and output are the same system buffer, so input still
   needed must be copied before output is written. */
NTSTATUS WdfRequestRetrieveOutputBuffer (WDFREQUEST request, size_t minimumRequiredSize, PVOID* buffer, size_t* length);
NTSTATUS WdfRequestRetrieveOutputMemory (WDFREQUEST request, WDFMEMORY* memory);
/* A request is completed exactly once; afterwards it belongs to the framework again. */
void     WdfRequestComplete (WDFREQUEST request, NTSTATUS status);
/* For buffered output, information also decides how many bytes are copied back to the caller, so
   it must not exceed what was really written. */
void     WdfRequestCompleteWithInformation (WDFREQUEST request, NTSTATUS status, ULONG_PTR information);

/* A request made here is the driver's own: it is reused, or deleted with WdfObjectDelete, and not
   completed like one a queue delivered. */
NTSTATUS WdfRequestCreate (PWDF_OBJECT_ATTRIBUTES requestAttributes, WDFIOTARGET ioTarget, WDFREQUEST* request);
/* Reserves the timer early, so that a later send with a time-out does not need memory at that
   moment. */
NTSTATUS WdfRequestAllocateTimer (WDFREQUEST request);
/* Set it before the send, because the routine may run before WdfRequestSend has returned. */
void     WdfRequestSetCompletionRoutine (WDFREQUEST request, PFN_WDF_REQUEST_COMPLETION_ROUTINE completionRoutine,
                                         WDFCONTEXT completionContext);
/* TRUE when the request reached the target (a synchronous send has then completed); FALSE when it
   could not be sent, with the reason in WdfRequestGetStatus. */
BOOLEAN  WdfRequestSend (WDFREQUEST request, WDFIOTARGET target, PWDF_REQUEST_SEND_OPTIONS options);
/* A synchronous send that returned TRUE may still have failed at the target; the result of the
   transfer is read here. */
NTSTATUS WdfRequestGetStatus (WDFREQUEST request);
void     WdfRequestGetCompletionParams (WDFREQUEST request, PWDF_REQUEST_COMPLETION_PARAMS params);
/* Only for a request that is not in flight. */
NTSTATUS WdfRequestReuse (WDFREQUEST request, PWDF_REQUEST_REUSE_PARAMS reuseParams);

/* ------------------------------------------------------------------ queues */
typedef enum _WDF_IO_QUEUE_DISPATCH_TYPE
{
    WdfIoQueueDispatchInvalid = 0,
    WdfIoQueueDispatchSequential,
    WdfIoQueueDispatchParallel,
    WdfIoQueueDispatchManual
} WDF_IO_QUEUE_DISPATCH_TYPE;

typedef void EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL (WDFQUEUE queue, WDFREQUEST request, size_t outputBufferLength,
                                                 size_t inputBufferLength, ULONG ioControlCode);
typedef EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL* PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL;
typedef void EVT_WDF_IO_QUEUE_IO_STOP (WDFQUEUE queue, WDFREQUEST request, ULONG actionFlags);
typedef EVT_WDF_IO_QUEUE_IO_STOP* PFN_WDF_IO_QUEUE_IO_STOP;

/* actionFlags is a bit mask. A suspend of a cancelable request arrives as 0x10000001, so test
   single bits and do not compare the whole value. */
#define WdfRequestStopActionSuspend 0x01u
#define WdfRequestStopActionPurge   0x02u
#define WdfRequestStopRequestCancelable 0x10000000u

typedef struct _WDF_IO_QUEUE_CONFIG
{
    ULONG Size;
    WDF_IO_QUEUE_DISPATCH_TYPE DispatchType;
    WDF_TRI_STATE PowerManaged;        /* default: held while the device is out of its working state */
    BOOLEAN AllowZeroLengthRequests;
    BOOLEAN DefaultQueue;
    PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL EvtIoDeviceControl;
    PFN_WDF_IO_QUEUE_IO_STOP EvtIoStop;
    union { struct { ULONG NumberOfPresentedRequests; } Parallel; } Settings;
} WDF_IO_QUEUE_CONFIG, *PWDF_IO_QUEUE_CONFIG;

FORCEINLINE void WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE (PWDF_IO_QUEUE_CONFIG config, WDF_IO_QUEUE_DISPATCH_TYPE dispatchType)
{
    memset (config, 0, sizeof (*config));
    config->Size = sizeof (*config);
    config->DispatchType = dispatchType;
    /* Needed because the zeroed field would be WdfFalse, a queue that is not power managed, and
       not the default. */
    config->PowerManaged = WdfUseDefault;
    config->DefaultQueue = TRUE;
    /* (ULONG) -1 is 0xFFFFFFFF, meaning no limit on the requests a parallel queue hands out at
       once. It is set whatever the dispatch type. */
    config->Settings.Parallel.NumberOfPresentedRequests = (ULONG) -1;
}

NTSTATUS  WdfIoQueueCreate (WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config, PWDF_OBJECT_ATTRIBUTES queueAttributes, WDFQUEUE* queue);
WDFDEVICE WdfIoQueueGetDevice (WDFQUEUE queue);

/* ------------------------------------------------------------------ I/O targets */
typedef enum _WDF_IO_TARGET_STATE
{
    WdfIoTargetStateUndefined = 0,
    WdfIoTargetStarted,
    WdfIoTargetStopped,
    WdfIoTargetClosedForQueryRemove,
    WdfIoTargetClosed,
    WdfIoTargetDeleted
} WDF_IO_TARGET_STATE;

typedef enum _WDF_IO_TARGET_SENT_IO_ACTION
{
    WdfIoTargetSentIoUndefined = 0,
    WdfIoTargetCancelSentIo,
    WdfIoTargetWaitForSentIoToComplete,
    /* Completion routines may still run after a stop with this action, so the memory and contexts
       they use must stay valid. */
    WdfIoTargetLeaveSentIoPending
} WDF_IO_TARGET_SENT_IO_ACTION;

WDF_IO_TARGET_STATE WdfIoTargetGetState (WDFIOTARGET ioTarget);
NTSTATUS WdfIoTargetStart (WDFIOTARGET ioTarget);
/* With WdfIoTargetCancelSentIo: cancels what is in flight and waits (passive level) until every
   completion routine of the target has returned. */
void     WdfIoTargetStop (WDFIOTARGET ioTarget, WDF_IO_TARGET_SENT_IO_ACTION action);

KX_END_DECLS

#endif /* QTAVO_WDFREQUEST_H */
