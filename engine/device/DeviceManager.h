#pragma once

#include <windows.h>
#include <cfgmgr32.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <juce_core/juce_core.h>

#include "QTavoProtocol.h"
#include "StreamRecovery.h"

/** The present devices: slot index to the model the driver reported for it. */
struct DeviceModelSnapshot
{
    std::array<DeviceModel, 8> models { DeviceModel::none, DeviceModel::none, DeviceModel::none, DeviceModel::none,
                                        DeviceModel::none, DeviceModel::none, DeviceModel::none, DeviceModel::none };

    bool contains (int slot) const noexcept   { return modelOf (slot) != DeviceModel::none; }
    DeviceModel modelOf (int slot) const noexcept
    {
        return static_cast<unsigned> (slot) < models.size() ? models[(size_t) slot] : DeviceModel::none;
    }
};

/** One open device interface: its handle, its mapped SharedSyncBlock and the unit's label. */
struct DeviceSlot
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring interfacePath;
    std::int64_t generation = 0;
    DEVINST parentDevInst = 0;
    juce::String label;
    double nextLabelQueryMs = 0.0;
    std::int32_t labelTriesLeft = 3;
    std::atomic<SharedSyncBlock*> sharedBlock { nullptr };
    std::atomic<std::int32_t> users { 0 };

    /** Closed, but a pin outlasted the drain: the handle (and with it the view) stays until the
        last user has left. The slot is not reused meanwhile. */
    bool closeDeferred = false;

    bool isOpen() const noexcept   { return handle != INVALID_HANDLE_VALUE && ! closeDeferred; }
};

/** The plug-in's client of the clock-stream driver: up to 8 open devices, named by slot index
    0 to 7 everywhere in the plug-in and by "win:" plus the lower-cased interface path in saved
    state.

    The audio thread only pins a slot, reads its block and unpins; everything slow runs on the
    message thread, the notification thread or the device poller, under the mutex or with it
    released around the two slow device exchanges (label and latency), whose results are then
    re-validated.
*/
class DeviceManager
{
public:
    static constexpr int numSlots = 8;

    enum class StreamStartResult : std::int32_t { started = 0, failed = 1, busy = 2 };
    enum class LatencyReadResult : std::int32_t { ok = 0, unsupported = 1, failed = 2 };

    DeviceManager();
    ~DeviceManager();

    static std::unique_ptr<DeviceManager> create();
    static void destroy (std::unique_ptr<DeviceManager> manager);

    /** Installs the callback run after a notification-driven rescan. */
    void setOnDevicesChanged (std::function<void()> callback);

    /** Brings the slot table in line with the present interfaces. */
    void rescan();

    DeviceModelSnapshot getDeviceModels() const;
    juce::String getSlotId (int slot) const;
    bool slotIdMatches (int slot, const juce::String& id) const;
    juce::String getDeviceLabel (int slot, std::uint32_t sessionId) const;

    /** One label query at most, for the first slot that is due. */
    void pollLabels();
    void pollLabels (double nowMs);

    StreamStartResult startStream (int slot, std::uint32_t* sessionId, bool framing44k);
    /** Lets go of the session's stream, also one the driver ended while this handle owned it. */
    void stopStream (int slot, std::uint32_t sessionId);
    LatencyReadResult readDeviceLatency (int slot, std::uint32_t sessionId, std::uint16_t* latency);

    // The audio thread's access: pin, read the block (null when gone), use it, unpin.
    void pinSlot (int slot) noexcept;
    void unpinSlot (int slot) noexcept;
    SharedSyncBlock* getSharedBlock (int slot) const noexcept;

    /** The owner's recovery of a stream the driver ended under it. */
    StreamRecovery& streamRecovery() noexcept   { return recovery; }

    /** The notification handler: arrivals and removals of the stream interface class. */
    static DWORD CALLBACK onDeviceNotification (HCMNOTIFICATION notification, PVOID context, CM_NOTIFY_ACTION action,
                                                PCM_NOTIFY_EVENT_DATA eventData, DWORD eventDataSize);

private:
    static bool isValidSlot (int slot) noexcept   { return static_cast<unsigned> (slot) < numSlots; }

    void closeSlot (DeviceSlot& slot);
    void finishDeferredCloses (bool waitForUsers);
    bool openSlot (const std::wstring& path, DEVINST parent);
    juce::String slotIdLocked (int slot) const;
    void notifyDevicesChanged();

    std::array<DeviceSlot, numSlots> slots;
    mutable std::mutex mutex;

    // Installed once while the notification may already be registered, so the handler reads
    // it under a lock of its own.
    std::mutex callbackMutex;
    std::function<void()> onDevicesChanged;

    HCMNOTIFICATION notification = nullptr;
    StreamRecovery recovery;

    friend class DeviceManagerTestAccess;   // in-process tests stand in for the driver's block
    JUCE_DECLARE_NON_COPYABLE (DeviceManager)
};

/** A scoped pin of one slot: the block it shows (null when the slot is closed or closing) stays
    mapped until the pin ends. Pins are short: one access sequence. */
class DeviceSlotPin
{
public:
    DeviceSlotPin (DeviceManager& manager, int slot) noexcept
        : owner (manager), pinnedSlot (slot)
    {
        owner.pinSlot (pinnedSlot);
        sharedBlock = owner.getSharedBlock (pinnedSlot);
    }

    ~DeviceSlotPin()   { owner.unpinSlot (pinnedSlot); }

    SharedSyncBlock* block() const noexcept   { return sharedBlock; }

    DeviceSlotPin (const DeviceSlotPin&) = delete;
    DeviceSlotPin& operator= (const DeviceSlotPin&) = delete;

private:
    DeviceManager& owner;
    const int pinnedSlot;
    SharedSyncBlock* sharedBlock = nullptr;
};
