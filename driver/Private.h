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
#include "Tracking.h"

#define QTAVO_SHARED_BLOCK_POOL_TAG 0x53484D45u   /* "SHME" */
#define QTAVO_LATENCY_ANSWER_LENGTH 2u
#define QTAVO_PACKET_POOL_TAG       0x51544156u   /* "QTAV" */

#define STREAM_TRANSFER_COUNT       16u
#define STREAM_FIRST_FRAME_LEAD     32u           /* the first transfer goes this many frames ahead */
#define STREAM_PACKET_BUFFER_BYTES  (QTAVO_PACKET_MAX_WORDS * 2u)
#define STREAM_WORDS_PER_FRAME      48u           /* 48 kHz framing; also the underrun threshold */
#define STREAM_FILL_TARGET          96u           /* what the latency search and drift tracker aim at */
#define STREAM_FILL_HIGH            100u
#define STREAM_STEP_LIMIT           48u

/* A routine's contract that its caller holds one of the device's locks. Windows cannot say which
   thread holds a lock, only the level the holder runs at; the platform stand-in knows the holder. */
#ifdef KX_LOCK_HOLDER_KNOWN
#define ASSERT_SPIN_LOCK_HELD(lock) NT_ASSERT (KxSpinLockHeld (lock))
#define ASSERT_WAIT_LOCK_HELD(lock) NT_ASSERT (KxWaitLockHeld (lock))
#else
#define ASSERT_SPIN_LOCK_HELD(lock) NT_ASSERT (KeGetCurrentIrql () == DISPATCH_LEVEL)
#define ASSERT_WAIT_LOCK_HELD(lock) NT_ASSERT (KeGetCurrentIrql () == PASSIVE_LEVEL)
#endif

struct _DEVICE_CONTEXT;

/* One of the rotating one-packet isochronous transfers. */
typedef struct _URB_CONTEXT
{
    WDFMEMORY urbMemory;
    PURB urb;
    WDFREQUEST request;
    WDFUSBPIPE pipe;
    struct _DEVICE_CONTEXT* deviceContext;
    WDFMEMORY bufferMemory;
    USHORT* packetWords;                 /* the buffer of bufferMemory: QTAVO_PACKET_MAX_WORDS words */
    BOOLEAN carriesStop;                 /* the packet tells the unit to stop: the stream winds down */
} URB_CONTEXT, *PURB_CONTEXT;

/* After the owner's handle went while the stream ran: every transfer sends the unit a stop, then
   leaves the rotation. */
typedef enum _WIND_DOWN
{
    WindDownNone = 0,
    WindDownStopOwed = 1,                /* no stop packet has gone out yet */
    WindDownStopSent = 2
} WIND_DOWN;

typedef enum _FRAME_MODE
{
    FrameModeNormal = 0,
    FrameModeUnderrun = 1,               /* fewer than 48 words in the ring */
    FrameModeOverrun = 2                 /* more than 2 x targetFill + 144 words */
} FRAME_MODE;

/* The scheduler's answer for one packet. */
typedef struct _FRAME_DECISION
{
    LONG ringStart;                      /* first ring index taken, or -1 */
    ULONG startFrame;
    ULONG slots;                         /* the frame's nominal word count */
    ULONG takeWords;
    LONG driftStep;
    FRAME_MODE mode;
    BOOLEAN alignedCopy;
    ULONG alignedSlots;
    LONG retimeOffset;                   /* 2^-20 word */
    LONG retimeSpan;                     /* 0: not re-timed */
    ULONG packetWords;                   /* the packet built from the claimed words; with ringStart only */
} FRAME_DECISION, *PFRAME_DECISION;

/* The fixed-point re-timing clock: where the next frame starts inside the ring. */
typedef struct _RETIME_CLOCK
{
    LONG phase;                          /* 2^-20 word */
    LONG backlog;                        /* words */
} RETIME_CLOCK, *PRETIME_CLOCK;

typedef struct _RETIME_TIMING
{
    LONG offset;                         /* 2^-20 word */
    LONG span;
} RETIME_TIMING, *PRETIME_TIMING;

/* The highest fill of steady frames, over the last one to two spans of them. */
typedef struct _FILL_PEAK
{
    ULONG current;                       /* of the span under way */
    ULONG previous;                      /* of the span before it */
    ULONG frames;                        /* frames of the span under way */
    BOOLEAN spanDone;                    /* previous holds a whole span */
} FILL_PEAK, *PFILL_PEAK;

/* After a host that dropped blocks came back: the blocks the time between its writes counted,
   checked against the fill the re-alignment leads to. */
typedef struct _DROP_CHECK
{
    ULONG framesLeft;                    /* 0: no check runs */
    ULONG blockWords;
    ULONG reference;                     /* the steady fill's peak before the hold-up */
    LONG droppedWords;                   /* the dropped blocks' words as counted */
    LONG settledPeak;                    /* highest fill seen, less the words still to skip */
} DROP_CHECK, *PDROP_CHECK;

typedef struct _REALIGN_RECORD
{
    BOOLEAN prevGate;
    ULONG gateCountdown;
    ULONG attempts;
    LONG pendingSkip;
    BOOLEAN holdUp;                      /* started here: the host's writes stopped */
    ULONG holdUpWriteIndex;              /* writeIndex while they were stopped */
    ULONG holdUpSlots;                   /* nominal words since the last write before the stop */
    BOOLEAN returned;                    /* the writes came back after a hold-up */
    FILL_PEAK steadyFill;                /* while no re-alignment runs */
    DROP_CHECK dropCheck;
} REALIGN_RECORD, *PREALIGN_RECORD;

typedef struct _BLOCK_SIZE_EPISODE
{
    ULONG requestId;
    ULONG targetFill;
    ULONG lastWriteIndex;
    ULONG frames;
    ULONG minFill, fillAtWrite;
    ULONG settleCount, settledMinFill;
    LONG offset, remaining;
    BOOLEAN active, offsetTaken, sawWrite, moved, settled, done, fallback, searchStarted;
    LONG64 totalTaken;
    LATENCY_STATE search;
} BLOCK_SIZE_EPISODE, *PBLOCK_SIZE_EPISODE;

/* Everything ScheduleFrame keeps between frames; guarded by spinLock. */
typedef struct _STREAM_TRACKING
{
    ULONG lastStartFrame;                /* the frame of the most recently filled packet */
    LATENCY_STATE latencyState;
    DRIFT_TRACKER driftTracker;
    BLOCK_SIZE_EPISODE episode;
    ULONG silenceWords;
    REALIGN_RECORD codeFiveRecord;
    REALIGN_RECORD otherRecord;
    ULONG searchFrames;
    ULONG stallFrames;
    LONG searchTaken;
    ULONG underrunFrames;
    RETIME_CLOCK retimeClock;
    ULONG heldGroupWords;                /* a group's first words held back at the ring's end, still owed */
} STREAM_TRACKING, *PSTREAM_TRACKING;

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
    ULONG modelIndex;                    /* the unit's words as read at binding; never read from the block */
    ULONG firmwareVersion;
    volatile LONG windDown;              /* WIND_DOWN; interlocked only */
    BOOLEAN stopUnheard;                 /* a wind-down ended before its stop went out; waitLock only */
    BOOLEAN is44k;                       /* the running stream uses 44.1 kHz framing */
    BOOLEAN streaming;                   /* the transfers rotate; waitLock only */
    BOOLEAN rundownWaited;               /* rundown was run down by a stop; waitLock only */
    volatile LONG resyncFlag;            /* 1 from a tracking reset until the search locks; interlocked only */
    volatile LONG targetFillCopy;        /* targetFill the tracking was last reset for; interlocked only */
    volatile LONG transfersInRotation;   /* transfers still resubmitting; interlocked only */
    STREAM_TRACKING tracking;
    URB_CONTEXT urbContexts[STREAM_TRANSFER_COUNT];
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
void PublishUnitWords (PDEVICE_CONTEXT deviceContext);
NTSTATUS SelectAlternateSetting (PDEVICE_CONTEXT deviceContext, UCHAR settingIndex);
WDFUSBPIPE FindStreamPipe (PDEVICE_CONTEXT deviceContext);
NTSTATUS ReadDeviceLatency (PDEVICE_CONTEXT deviceContext, WDFMEMORY outputMemory);

/* Stream.c: start and stop with waitLock held. */
NTSTATUS StartStreaming (PDEVICE_CONTEXT deviceContext);
NTSTATUS StopStreaming (PDEVICE_CONTEXT deviceContext);
void ResetStreamTracking (PDEVICE_CONTEXT deviceContext, ULONG writeIndex);   /* spinLock held */
NTSTATUS ResyncStartFrame (PDEVICE_CONTEXT deviceContext);
ULONG NominalSlots (BOOLEAN is44k, ULONG startFrame);
void SetPacketFrame (PURB_CONTEXT urbContext, ULONG startFrame, ULONG words);

/* Ownership.c: with waitLock held. */
NTSTATUS TakeStreamOwnership (PDEVICE_CONTEXT deviceContext, WDFFILEOBJECT owner, ULONG framing, PULONG sessionId);
NTSTATUS EndStreamOwnership (PDEVICE_CONTEXT deviceContext);
void LeaveStreamToWindDown (PDEVICE_CONTEXT deviceContext);
void ClearPluginRequestWords (SharedSyncBlock* block);

/* Packet.c, RingCopy.c, Retime.c: building one packet. */
void FillNextPacket (PURB_CONTEXT urbContext);
ULONG CopyDecidedWords (const FRAME_DECISION* decision, const volatile USHORT* ring, USHORT* packet);
ULONG CopyRingWords (const volatile USHORT* ring, ULONG start, ULONG count, ULONG slots, BOOLEAN allowance,
                     USHORT* destination);
ULONG CopyRingWordsAligned (const volatile USHORT* ring, ULONG start, ULONG count, ULONG slots, USHORT* destination);
ULONG StepFixedPointClock (const RETIME_CLOCK* current, PRETIME_CLOCK next, PRETIME_TIMING timing,
                           const volatile USHORT* ring, ULONG start, ULONG mask, ULONG maxCount, ULONG nominal,
                           LONG wantedStep, PLONG acceptedStep);
ULONG RetimeWords (const RETIME_TIMING* timing, const volatile USHORT* ring, ULONG start, ULONG mask, ULONG count,
                   ULONG slots, USHORT* destination);

/* WordGroups.c: groups the unit takes only whole. */
BOOLEAN ContinuesGroup (USHORT previous, USHORT word);                  /* word is the next of previous's group */
ULONG OpenGroupWords (const volatile USHORT* ring, ULONG start, ULONG count);   /* the last 0 to 2 words of count that open a group it does not close */

/* Ring.c: the ring as user mode may have left it. The copy takes the claimed words from start into
   the packet; a retried claim runs it again. */
typedef void RING_WORDS_COPY (PVOID context, ULONG start);
BOOLEAN ClaimRingWords (SharedSyncBlock* block, ULONG writeIndex, ULONG count, RING_WORDS_COPY* copy, PVOID copyContext,
                        PULONG claimedStart);

/* Scheduler.c: builds the packet from the words it claims. */
FRAME_DECISION ScheduleFrame (PDEVICE_CONTEXT deviceContext, SharedSyncBlock* block, USHORT* packet);

#endif /* QTAVO_DRIVER_PRIVATE_H */
