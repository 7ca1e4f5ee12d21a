#include "AttachedDeviceBlock.h"

#include <cstring>

#include "DeviceManagerTestAccess.h"

AttachedDeviceBlock::AttachedDeviceBlock (PluginAudioProcessor& p)
    : processor (p), shared (std::make_unique<SharedSyncBlock>())
{
    std::memset (shared.get(), 0, sizeof (SharedSyncBlock));
    shared->streamRunning = 1;
    shared->sessionId = sessionId;
    DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, shared.get());
    processor.deviceSession = makeDeviceSessionWord (slot, sessionId, 1);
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
