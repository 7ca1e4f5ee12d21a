#pragma once

#include "DeviceBehavior.h"
#include "Transfer.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace usb
{

/** A device attached to a bus port: its behaviour and the state the bus keeps for it (configuration,
    active alternate settings, halted endpoints) plus the failures a test has queued for it. */
class Device : public std::enable_shared_from_this<Device>
{
public:
    explicit Device (std::shared_ptr<DeviceBehavior> behavior);

    DeviceBehavior& behavior() const noexcept             { return *model; }
    const DeviceDescription& description() const         { return model->description(); }

    bool isAttached() const;
    std::uint8_t configuration() const;                   // 0 = not configured
    std::uint8_t activeSettingIndex (std::uint8_t interfaceNumber) const;

    /** The next transfer on this endpoint (0 = default control endpoint) ends with this fault. */
    void injectFault (std::uint8_t endpoint, TransferFault fault);
    /** The next configuration or alternate-setting selection fails with this status. */
    void failNextSelection (USBD_STATUS status);
    void setEndpointHalted (std::uint8_t endpoint, bool halted);

private:
    friend class Bus;

    const Endpoint* activeEndpoint (std::uint8_t address) const;   // mutex held
    std::optional<TransferFault> takeFault (std::uint8_t endpoint); // mutex held

    std::shared_ptr<DeviceBehavior> model;
    mutable std::mutex mutex;
    bool attached = true;
    std::uint8_t configurationValue = 0;
    std::map<std::uint8_t, std::uint8_t> activeSettings;   // interface number -> index of its active setting
    std::map<std::uint8_t, std::deque<TransferFault>> faults;
    std::deque<USBD_STATUS> selectionFailures;
    std::set<std::uint8_t> haltedEndpoints;
};

} // namespace usb
