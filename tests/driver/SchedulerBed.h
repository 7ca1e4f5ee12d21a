#pragma once

// A device context of its own, outside any bus, for tests that drive the frame scheduler and the
// packet filler frame by frame.

#include "EngineAccess.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

/** A stream that has locked: the search is done and the drift tracker follows, as after a resync. */
class SchedulerBed
{
public:
    explicit SchedulerBed (ULONG hostCode, ULONG targetFill = 256)
        : context (std::make_unique<DEVICE_CONTEXT>()), block (std::make_unique<SharedSyncBlock>())
    {
        std::memset (context.get(), 0, sizeof (DEVICE_CONTEXT));
        std::memset (block.get(), 0, sizeof (SharedSyncBlock));
        context->sharedBlock = block.get();
        WdfSpinLockCreate (WDF_NO_OBJECT_ATTRIBUTES, &context->spinLock);
        block->targetFill = targetFill;
        block->hostCode = hostCode;
        InterlockedExchange (&context->targetFillCopy, static_cast<LONG> (targetFill));

        auto& tracking = context->tracking;
        LatencyStateInit (&tracking.latencyState, 96, 96, 100, 48, SHARED_RING_MAX_USED);
        DriftTrackerInit (&tracking.driftTracker, 96, 96, 100, 48, SHARED_RING_MAX_USED);
        resetTracking (0);

        LATENCY_STATE locked;
        LatencyStateInit (&locked, 96, 96, 100, 48, SHARED_RING_MAX_USED);
        locked.periodsNeededLock = 1;
        locked.lockFrames = 100;
        locked.periodMinFill = 96;
        locked.lastNominal = 48;
        DriftTrackerSeed (&tracking.driftTracker, &locked);
        LatencyStateClear (&tracking.latencyState);
        InterlockedExchange (&context->resyncFlag, 0);
        block->resyncing = 0;
        block->syncStatus = 0;
    }

    ~SchedulerBed() { WdfObjectDelete (context->spinLock); }

    /** Appends words to the ring as the plug-in does; `leadingEmpty` empty words first. */
    void write (ULONG count, ULONG leadingEmpty = 0, USHORT value = SYNC_WORD_FILLER)
    {
        for (ULONG i = 0; i < count; ++i)
            block->ring[(writeIndex + i) & SHARED_RING_MASK] = i < leadingEmpty ? SYNC_WORD_EMPTY : value;
        writeIndex = (writeIndex + count) & SHARED_RING_MASK;
        block->writeIndex = writeIndex;
    }

    void request (ULONG id) { block->blockSizeRequestId = id; }
    void echo (ULONG id, ULONG offset)
    {
        block->blockSizeRequestOffset = offset;
        block->blockSizeRequestEcho = id;
    }

    FRAME_DECISION frame() { return ScheduleFrame (context.get(), block.get(), packet.data()); }

    /** The tracking starts over at a write index, as after a stream's start or a resync. */
    void resetTracking (ULONG fromWriteIndex)
    {
        WdfSpinLockAcquire (context->spinLock);
        ResetStreamTracking (context.get(), fromWriteIndex);
        WdfSpinLockRelease (context->spinLock);
    }

    ULONG used() const { return SHARED_RING_USED (block->writeIndex, block->readIndex & SHARED_RING_MASK); }
    PSTREAM_TRACKING tracking() { return &context->tracking; }
    bool resyncing() const { return context->resyncFlag != 0; }

    std::unique_ptr<DEVICE_CONTEXT> context;
    std::unique_ptr<SharedSyncBlock> block;
    std::array<USHORT, QTAVO_PACKET_MAX_WORDS> packet {};   // what the scheduler copied the claimed words into
    ULONG writeIndex = 0;
};

struct SentPacket
{
    ULONG frame = 0;
    std::vector<USHORT> words;
};

/** One transfer of the stream, refilled as its completion refills it. */
class Transfer
{
public:
    explicit Transfer (PDEVICE_CONTEXT context)
    {
        urbContext.deviceContext = context;
        urbContext.urb = reinterpret_cast<PURB> (urbMemory.data());
        urbContext.packetWords = buffer.data();
    }

    SentPacket fill()
    {
        FillNextPacket (&urbContext);
        const auto& isoch = urbContext.urb->UrbIsochronousTransfer;
        return { isoch.StartFrame, std::vector<USHORT> (buffer.begin(), buffer.begin() + isoch.TransferBufferLength / 2) };
    }

private:
    std::vector<std::uint8_t> urbMemory = std::vector<std::uint8_t> (GET_ISO_URB_SIZE (1));
    std::array<USHORT, QTAVO_PACKET_MAX_WORDS> buffer {};
    URB_CONTEXT urbContext {};
};
