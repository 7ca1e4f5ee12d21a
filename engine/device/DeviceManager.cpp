/*
 * Keeps a fixed table of open driver handles and their mapped blocks in step with the devices
 * present. A notification leads to rescan, which closes vanished slots and opens new ones, and
 * then to the installed callback. The mutex guards the table, while callbackMutex guards only the
 * callback. Readers without the mutex rely on the atomic block pointer and the pin count, which
 * closeSlot checks before it lets a mapping go. Label and latency exchanges run with the mutex
 * released and use the slot's generation to detect a close in between.
 */
#include "DeviceManager.h"

#include <setupapi.h>

#include <chrono>
#include <cstring>

#include "DeviceInterfaces.h"
#include "DeviceLabel.h"

namespace
{
    /** How long a closing slot waits for the audio thread's pins before it defers the close. */
    constexpr auto pinDrainLimit = std::chrono::milliseconds (100);

    constexpr double labelRetryMs = 1000.0;

    // Shared access lets readDeviceLatency open a second handle to a device whose slot already
    // holds one. The handle is not overlapped, so each DeviceIoControl on it returns only when the
    // request is complete.
    HANDLE openInterface (const std::wstring& path)
    {
        return CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // The driver answers with an address in this process, carried as 64 bits. The view lives as
    // long as the handle, so nothing unmaps it separately; a short reply or a zero address counts
    // as not mapped.
    SharedSyncBlock* mapSharedBlock (HANDLE handle)
    {
        std::uint64_t address = 0;
        DWORD returned = 0;

        if (! DeviceIoControl (handle, IOCTL_MAP_SHARED_BLOCK, nullptr, 0, &address, sizeof (address), &returned, nullptr)
            || returned != sizeof (address) || address == 0)
            return nullptr;

        return reinterpret_cast<SharedSyncBlock*> (static_cast<std::uintptr_t> (address));
    }

    bool blockShowsSession (const SharedSyncBlock* block, std::uint32_t sessionId) noexcept
    {
        return block != nullptr && block->getSessionId() == sessionId;
    }
}

//==================================================================================================
DeviceManager::DeviceManager()
{
    // Notifications cover only changes after the registration, so devices already plugged in need
    // an explicit rescan(). The handler may run on another thread at once, which is fine here
    // because the members are initialised before this body starts.
    CM_NOTIFY_FILTER filter;
    std::memset (&filter, 0, sizeof (filter));
    filter.cbSize = sizeof (filter);
    filter.Flags = 0;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = GUID_DEVINTERFACE_SYNC_STREAM;

    // Without the registration there is no hot-plug; the processor's own rescans still find devices.
    if (CM_Register_Notification (&filter, this, &DeviceManager::onDeviceNotification, &notification) != CR_SUCCESS)
        notification = nullptr;
}

DeviceManager::~DeviceManager()
{
    // No handler can start after this returns.
    if (notification != nullptr)
        CM_Unregister_Notification (notification);

    {
        const std::scoped_lock lock (mutex);

        // The mutex is taken only after the unregistration, which waits for a running handler;
        // that handler needs the mutex in rescan, so holding it earlier would deadlock.
        for (auto& slot : slots)
            if (slot.isOpen())
                closeSlot (slot);

        // Here the wait has no time limit: the slots are about to be destroyed, so the remaining
        // pins must end first.
        finishDeferredCloses (true);
    }

    const std::scoped_lock lock (callbackMutex);
    onDevicesChanged = nullptr;
}

std::unique_ptr<DeviceManager> DeviceManager::create()
{
    return std::make_unique<DeviceManager>();
}

void DeviceManager::destroy (std::unique_ptr<DeviceManager> manager)
{
    manager.reset();
}

// Waits for a callback in progress, so the old one is no longer running once this returns. The
// callback itself must not call this: the lock is held while it runs and is not recursive.
void DeviceManager::setOnDevicesChanged (std::function<void()> callback)
{
    const std::scoped_lock lock (callbackMutex);
    onDevicesChanged = std::move (callback);
}

void DeviceManager::notifyDevicesChanged()
{
    const std::scoped_lock lock (callbackMutex);

    if (onDevicesChanged)
        onDevicesChanged();
}

DWORD CALLBACK DeviceManager::onDeviceNotification (HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                                                    PCM_NOTIFY_EVENT_DATA eventData, DWORD)
{
    if ((action != CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL && action != CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
        || eventData == nullptr || eventData->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE || context == nullptr)
        return ERROR_SUCCESS;

    auto& manager = *static_cast<DeviceManager*> (context);
    // The table is updated first, and rescan has released the mutex by the time the callback runs,
    // so the callback sees the new devices and may call the getters.
    manager.rescan();
    manager.notifyDevicesChanged();
    return ERROR_SUCCESS;
}

//==================================================================================================
void DeviceManager::rescan()
{
    // The enumeration is slow and needs nothing from the table, so it runs before the lock is
    // taken.
    const auto present = enumerateDeviceInterfaces (GUID_DEVINTERFACE_SYNC_STREAM);
    const std::scoped_lock lock (mutex);

    // Deferred and vanished slots are released before the new entries are opened, so that a full
    // table can take a replacement device in the same pass.
    finishDeferredCloses (false);

    const auto isPresent = [&present] (const std::wstring& path)
    {
        for (const auto& entry : present)
            if (entry.path == path)
                return true;

        return false;
    };

    for (auto& slot : slots)
        if (slot.isOpen() && ! isPresent (slot.interfacePath))
            closeSlot (slot);

    for (const auto& entry : present)
    {
        const auto alreadyOpen = [&entry] (const DeviceSlot& slot) { return slot.isOpen() && slot.interfacePath == entry.path; };

        if (entry.path.empty() || std::any_of (slots.begin(), slots.end(), alreadyOpen))
            continue;

        openSlot (entry.path, entry.parent);
    }
}

bool DeviceManager::openSlot (const std::wstring& path, DEVINST parent)
{
    const HANDLE handle = openInterface (path);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    auto* block = mapSharedBlock (handle);
    // A slot whose close is deferred still has its handle and therefore does not count as free,
    // although its block is already null.
    auto* free = std::find_if (slots.begin(), slots.end(), [] (const DeviceSlot& slot)
    {
        return slot.handle == INVALID_HANDLE_VALUE && slot.sharedBlock.load() == nullptr;
    });

    // Not mapped, or 8 devices open already: the entry is tried again at the next rescan.
    if (block == nullptr || free == slots.end())
    {
        CloseHandle (handle);
        return false;
    }

    free->handle = handle;
    free->interfacePath = path;
    free->parentDevInst = parent;
    // A new unit starts without a label and is due at the next poll, with three tries. The
    // generation is left alone: it has to keep counting across reuse, or a result meant for the
    // previous device could match this one.
    free->label = {};
    free->nextLabelQueryMs = 0.0;
    free->labelTriesLeft = 3;
    free->sharedBlock.exchange (block);   // last: from here on other threads may use the slot
    return true;
}

// Expects the mutex to be held and the slot to be open. The new generation makes label and latency
// exchanges still under way discard their results. Clearing the block before reading the pin count
// matters: pins do the reverse, raising the count and then reading the block. With sequentially
// consistent atomics, either the pin sees null or this loop sees the pin.
void DeviceManager::closeSlot (DeviceSlot& slot)
{
    ++slot.generation;
    slot.sharedBlock.exchange (nullptr);

    // A pin taken from here on sees no block; wait for the ones taken before.
    const auto clearedAt = std::chrono::steady_clock::now();

    while (slot.users.load() > 0 && std::chrono::steady_clock::now() - clearedAt < pinDrainLimit)
        SwitchToThread();

    // Closing the handle unmaps the view, which a pin may still be reading: keep both until the
    // last user has left.
    if (slot.users.load() > 0)
    {
        slot.closeDeferred = true;
        return;
    }

    CloseHandle (slot.handle);
    slot.handle = INVALID_HANDLE_VALUE;
}

// Completes the closes that closeSlot had to postpone; expects the mutex to be held. Without
// waitForUsers a slot that is still pinned is left for a later rescan.
void DeviceManager::finishDeferredCloses (bool waitForUsers)
{
    for (auto& slot : slots)
    {
        if (! slot.closeDeferred)
            continue;

        while (waitForUsers && slot.users.load() > 0)
            SwitchToThread();

        if (slot.users.load() > 0)
            continue;

        CloseHandle (slot.handle);
        slot.handle = INVALID_HANDLE_VALUE;
        slot.closeDeferred = false;
    }
}

//==================================================================================================
DeviceModelSnapshot DeviceManager::getDeviceModels() const
{
    DeviceModelSnapshot snapshot;
    const std::scoped_lock lock (mutex);

    for (int index = 0; index < numSlots; ++index)
        if (const auto* block = slots[(size_t) index].sharedBlock.load(); block != nullptr && slots[(size_t) index].isOpen())
            snapshot.models[(size_t) index] = static_cast<DeviceModel> (block->getModelIndex());

    return snapshot;
}

juce::String DeviceManager::slotIdLocked (int slot) const
{
    if (! isValidSlot (slot) || ! slots[(size_t) slot].isOpen())
        return {};

    juce::String path (slots[(size_t) slot].interfacePath.c_str());
    juce::String id ("win:");

    // ASCII only, so that the id does not depend on the locale (a Turkish one lowers "I" to a
    // dotless i).
    for (auto character : path)
        id += (character >= 'A' && character <= 'Z') ? static_cast<juce::juce_wchar> (character - 'A' + 'a') : character;

    return id;
}

juce::String DeviceManager::getSlotId (int slot) const
{
    const std::scoped_lock lock (mutex);
    return slotIdLocked (slot);
}

bool DeviceManager::slotIdMatches (int slot, const juce::String& id) const
{
    const std::scoped_lock lock (mutex);
    return slotIdLocked (slot) == id;
}

juce::String DeviceManager::getDeviceLabel (int slot, std::uint32_t sessionId) const
{
    if (! isValidSlot (slot))
        return {};

    const std::scoped_lock lock (mutex);
    const auto& entry = slots[(size_t) slot];
    const auto* block = entry.sharedBlock.load();

    // A session id of 0 asks for the label whatever the session; another value must match the one
    // in the block, so a caller with an outdated session gets an empty string.
    if (block == nullptr || (sessionId != 0 && block->getSessionId() != sessionId))
        return {};

    return entry.label;
}

//==================================================================================================
void DeviceManager::pollLabels()
{
    pollLabels (juce::Time::getMillisecondCounterHiRes());
}

void DeviceManager::pollLabels (double nowMs)
{
    std::unique_lock lock (mutex);

    // Takes the lowest due slot only; others wait for a later poll. A parent of 0 is passed over
    // because it means no parent was found, and queryDeviceLabel matches units by that node.
    auto due = std::find_if (slots.begin(), slots.end(), [nowMs] (const DeviceSlot& slot)
    {
        const auto* block = slot.sharedBlock.load();

        // Only the Metraxa and the Ostro II carry a label.
        return slot.parentDevInst != 0 && block != nullptr && block->getModelIndex() <= 1
            && slot.labelTriesLeft > 0 && slot.nextLabelQueryMs <= nowMs;
    });

    if (due == slots.end())
        return;

    // Counted before the mutex is released, so a concurrent poll does not pick the same slot. A
    // query at 5000 ms that fails is repeated from 6000 ms on; after the third failure the slot is
    // left alone until it is opened again.
    --due->labelTriesLeft;
    due->nextLabelQueryMs = nowMs + labelRetryMs;
    const auto generation = due->generation;
    const auto parent = due->parentDevInst;

    lock.unlock();
    const auto answer = queryDeviceLabel (parent);
    lock.lock();

    // The slot may have been closed (and even reopened) while the unit was asked.
    if (due->generation == generation && answer.has_value())
    {
        due->label = juce::String (answer->c_str());
        due->labelTriesLeft = 0;
    }
}

//==================================================================================================
DeviceManager::StreamStartResult DeviceManager::startStream (int slot, std::uint32_t* sessionId, bool framing44k)
{
    if (! isValidSlot (slot) || sessionId == nullptr)
        return StreamStartResult::failed;

    const std::scoped_lock lock (mutex);
    auto& entry = slots[(size_t) slot];
    const auto* block = entry.sharedBlock.load();

    if (! entry.isOpen() || block == nullptr)
        return StreamStartResult::failed;

    // A quick refusal from the mapped block. The driver still decides: it can refuse a start while
    // this flag reads 0, which the error mapping below also reports as busy.
    if (block->getStreamRunning() != 0)
        return StreamStartResult::busy;

    std::uint32_t framing = framing44k ? QTAVO_FRAMING_44K1 : QTAVO_FRAMING_48K;
    std::uint32_t session = 0;
    DWORD returned = 0;

    if (DeviceIoControl (entry.handle, IOCTL_START_STREAM, &framing, sizeof (framing), &session, sizeof (session),
                         &returned, nullptr))
    {
        if (returned != sizeof (session))
            return StreamStartResult::failed;

        *sessionId = session;
        return StreamStartResult::started;
    }

    const auto error = GetLastError();
    return (error == ERROR_BUSY || error == ERROR_ACCESS_DENIED) ? StreamStartResult::busy : StreamStartResult::failed;
}

void DeviceManager::stopStream (int slot, std::uint32_t sessionId)
{
    if (! isValidSlot (slot) || sessionId == 0)
        return;

    const std::scoped_lock lock (mutex);
    auto& entry = slots[(size_t) slot];

    // Running or not: a stream the driver ended (its transfers all failed) still belongs to this
    // handle, and no other start succeeds until the owner lets it go.
    if (! entry.isOpen() || ! blockShowsSession (entry.sharedBlock.load(), sessionId))
        return;

    DWORD returned = 0;
    DeviceIoControl (entry.handle, IOCTL_STOP_STREAM, nullptr, 0, nullptr, 0, &returned, nullptr);
}

DeviceManager::LatencyReadResult DeviceManager::readDeviceLatency (int slot, std::uint32_t sessionId, std::uint16_t* latency)
{
    if (! isValidSlot (slot) || latency == nullptr)
        return LatencyReadResult::failed;

    std::unique_lock lock (mutex);
    auto& entry = slots[(size_t) slot];

    if (! blockShowsSession (entry.sharedBlock.load(), sessionId))
        return LatencyReadResult::failed;

    // Copied under the lock, because a rescan may close the slot or give it to another device
    // while the request runs.
    const auto path = entry.interfacePath;
    const auto generation = entry.generation;
    lock.unlock();

    if (path.empty())
        return LatencyReadResult::failed;

    // A handle of its own, so that the slow vendor request never holds up the slot's handle.
    const HANDLE handle = openInterface (path);

    if (handle == INVALID_HANDLE_VALUE)
        return LatencyReadResult::failed;

    std::uint16_t value = 0;
    DWORD returned = 0;
    const auto succeeded = DeviceIoControl (handle, IOCTL_READ_DEVICE_LATENCY, nullptr, 0, &value, sizeof (value),
                                            &returned, nullptr) != FALSE;
    // Read before CloseHandle and the lock, as either may overwrite the thread's last error.
    const auto error = succeeded ? DWORD (ERROR_SUCCESS) : GetLastError();
    CloseHandle (handle);

    lock.lock();

    // Checked before the outcome is looked at, so an "unsupported" from the previous device is
    // never reported for a new session. The poller stops reading a session's latency after that
    // result.
    if (entry.generation != generation || ! blockShowsSession (entry.sharedBlock.load(), sessionId))
        return LatencyReadResult::failed;

    if (! succeeded)
        return (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) ? LatencyReadResult::unsupported
                                                                                 : LatencyReadResult::failed;

    if (returned != sizeof (value))
        return LatencyReadResult::failed;

    *latency = value;
    return LatencyReadResult::ok;
}

//==================================================================================================
void DeviceManager::pinSlot (int slot) noexcept
{
    // Pin before reading the block: a pointer read first could lose its mapping before the count
    // goes up. Each pin needs exactly one unpin with the same index; both ignore an invalid slot,
    // so the count stays balanced.
    if (isValidSlot (slot))
        slots[(size_t) slot].users.fetch_add (1);
}

void DeviceManager::unpinSlot (int slot) noexcept
{
    if (isValidSlot (slot))
        slots[(size_t) slot].users.fetch_sub (1);
}

SharedSyncBlock* DeviceManager::getSharedBlock (int slot) const noexcept
{
    // The pointer stays usable only under a pin or while the mutex is held, since slots are closed
    // under that mutex. Null means an invalid, closed or closing slot.
    return isValidSlot (slot) ? slots[(size_t) slot].sharedBlock.load() : nullptr;
}
