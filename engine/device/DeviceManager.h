#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>

#include <juce_core/juce_core.h>

#include "QTavoProtocol.h"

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

/** The plug-in's client of the clock-stream driver: up to 8 open devices, named by slot index
    0 to 7 everywhere in the plug-in.

    This build has no driver client, so the slot table stays empty: every snapshot is empty and
    every slot id is "".
*/
class DeviceManager
{
public:
    static constexpr int numSlots = 8;

    static std::unique_ptr<DeviceManager> create();
    static void destroy (std::unique_ptr<DeviceManager> manager);

    /** Installs the callback run after a notification-driven rescan. */
    void setOnDevicesChanged (std::function<void()> callback);

    void rescan();
    DeviceModelSnapshot getDeviceModels() const;

    /** "win:" and the lower-cased interface path; "" for an empty slot or an index above 7. */
    juce::String getSlotId (int slot) const;
    bool slotIdMatches (int slot, const juce::String& id) const;

private:
    mutable std::mutex mutex;
    std::function<void()> onDevicesChanged;
};
