/*
 * Puts a shared block into slot 0 of a processor's device manager and plays the reading side of
 * its ring. Both constructors also set the processor's session state, one around a block allocated
 * here, the other around the caller's. After that, drain() and discard() bring the read index up
 * to the write index.
 */
#include "AttachedDeviceBlock.h"

#include <cstring>

#include "DeviceManagerTestAccess.h"

AttachedDeviceBlock::AttachedDeviceBlock (PluginAudioProcessor& p)
    : processor (p), owned (std::make_unique<SharedSyncBlock>()), shared (owned.get())
{
    std::memset (shared, 0, sizeof (SharedSyncBlock));
    shared->streamRunning = 1;
    shared->sessionId = sessionId;
    // Shown only once its fields are set, since the device poller may read the block from here on.
    DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, shared);
    processor.deviceSession = makeDeviceSessionWord (slot, sessionId, 1);
}

AttachedDeviceBlock::AttachedDeviceBlock (PluginAudioProcessor& p, SharedSyncBlock& driverBlock, std::uint32_t driverSessionId)
    : processor (p), shared (&driverBlock)
{
    DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, shared);

    // As a successful claim leaves the processor: a fresh pass, the host code on its way.
    processor.transportPlaying = false;
    processor.lastTransportRunning = false;
    processor.holdStartForRealignment = false;
    processor.writeHostCodeToBlock (slot, driverSessionId);
    processor.hostCodePending = true;
    processor.deviceSession = makeDeviceSessionWord (slot, driverSessionId, driverSessionId & 0x7FFFFF);
}

AttachedDeviceBlock::~AttachedDeviceBlock()
{
    // For a null block setBlock waits until the slot has no users, and owned is freed only after
    // this body.
    DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, nullptr);
}

void AttachedDeviceBlock::drain (std::vector<std::uint16_t>& words)
{
    const auto end = shared->writeIndex & SHARED_RING_MASK;
    const auto* ring = shared->ring;
    auto index = shared->readIndex & SHARED_RING_MASK;

    // Copied as runs, not word by word: a property test drains millions of words.
    if (end < index)
    {
        // In a ring of 8 words, read at 6 and write at 2, this takes words 6 and 7 and the insert
        // below takes 0 and 1; equal indices take nothing.
        words.insert (words.end(), ring + index, ring + SHARED_RING_WORDS);
        index = 0;
    }

    words.insert (words.end(), ring + index, ring + end);
    shared->readIndex = end;
}

void AttachedDeviceBlock::discard() noexcept
{
    shared->readIndex = shared->writeIndex & SHARED_RING_MASK;
}
