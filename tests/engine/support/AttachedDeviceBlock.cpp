#include "AttachedDeviceBlock.h"

#include <cstring>
#include <mutex>
#include <thread>

class DeviceManagerTestAccess
{
public:
    /** As a slot's opening and closing do it: under the manager's mutex (the device poller reads
        the block under it), and a block taken away only once the audio thread's pins have left. */
    static void setBlock (DeviceManager& manager, int slot, SharedSyncBlock* block)
    {
        auto& entry = manager.slots[(size_t) slot];

        {
            const std::scoped_lock lock (manager.mutex);
            entry.sharedBlock.exchange (block);
        }

        while (block == nullptr && entry.users.load() != 0)
            std::this_thread::yield();
    }
};

AttachedDeviceBlock::AttachedDeviceBlock (PluginAudioProcessor& p)
    : processor (p), owned (std::make_unique<SharedSyncBlock>()), shared (owned.get())
{
    std::memset (shared, 0, sizeof (SharedSyncBlock));
    shared->streamRunning = 1;
    shared->sessionId = sessionId;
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
    DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, nullptr);
}

void AttachedDeviceBlock::drain (std::vector<std::uint16_t>& words)
{
    const auto end = shared->writeIndex & SHARED_RING_MASK;

    for (auto index = shared->readIndex; index != end; index = (index + 1) & SHARED_RING_MASK)
        words.push_back (shared->ring[index]);

    shared->readIndex = end;
}

void AttachedDeviceBlock::discard() noexcept
{
    shared->readIndex = shared->writeIndex & SHARED_RING_MASK;
}
