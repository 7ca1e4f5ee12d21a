/*
 * Keeps what the bus knows about one attached device, all of it behind a single mutex. The public
 * calls take the lock themselves, while activeEndpoint and takeFault expect the caller to hold it;
 * std::mutex is not recursive, so neither may call a public getter. Injected faults wait in one
 * queue per endpoint and leave it in the order they were added.
 */
#include "Device.h"

namespace usb
{

Device::Device (std::shared_ptr<DeviceBehavior> behavior) : model (std::move (behavior)) {}

bool Device::isAttached() const
{
    std::lock_guard lock (mutex);
    return attached;
}

std::uint8_t Device::configuration() const
{
    std::lock_guard lock (mutex);
    return configurationValue;
}

std::uint8_t Device::activeSettingIndex (std::uint8_t interfaceNumber) const
{
    std::lock_guard lock (mutex);
    const auto found = activeSettings.find (interfaceNumber);
    // An interface without an entry answers 0, the same as one whose first setting is active.
    return found == activeSettings.end() ? 0 : found->second;
}

void Device::injectFault (std::uint8_t endpoint, TransferFault fault)
{
    std::lock_guard lock (mutex);
    faults[endpoint].push_back (fault);
}

void Device::failNextSelection (USBD_STATUS status)
{
    std::lock_guard lock (mutex);
    selectionFailures.push_back (status);
}

void Device::setEndpointHalted (std::uint8_t endpoint, bool halted)
{
    std::lock_guard lock (mutex);
    if (halted)
        haltedEndpoints.insert (endpoint);
    else
        haltedEndpoints.erase (endpoint);
}

const Endpoint* Device::activeEndpoint (std::uint8_t address) const
{
    if (configurationValue == 0)
        return nullptr;

    // The map holds positions in settings, not bAlternateSetting values.
    for (const auto& [number, setting] : activeSettings)
        if (const auto* iface = model->description().findInterface (number); iface != nullptr && setting < iface->settings.size())
            for (const auto& endpoint : iface->settings[setting].endpoints)
                if (endpoint.address == address)
                    return &endpoint;
    return nullptr;
}

std::optional<TransferFault> Device::takeFault (std::uint8_t endpoint)
{
    auto found = faults.find (endpoint);
    // A drained queue stays in the map, so missing and empty both mean no fault.
    if (found == faults.end() || found->second.empty())
        return std::nullopt;
    auto fault = found->second.front();
    found->second.pop_front();
    return fault;
}

} // namespace usb
