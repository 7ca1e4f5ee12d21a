#pragma once

#include "Descriptors.h"
#include "usbdescriptors.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace usb
{

/** How a device answers a control transfer that reached it. */
struct ControlReply
{
    enum class Kind { data, stall, silence };   // silence: the device NAKs until the transfer is cancelled

    Kind kind = Kind::stall;
    std::vector<std::uint8_t> data;             // IN data stage (cut to wLength by the bus)

    static ControlReply withData (std::vector<std::uint8_t> bytes) { return { Kind::data, std::move (bytes) }; }
    static ControlReply stall()                                    { return { Kind::stall, {} }; }
    static ControlReply silence()                                  { return { Kind::silence, {} }; }
};

/** The device side of the bus: descriptors and what the device does with each transfer. The bus
    calls these with its own lock held, one call at a time; they must not call back into the bus. */
class DeviceBehavior
{
public:
    virtual ~DeviceBehavior() = default;

    virtual const DeviceDescription& description() const = 0;

    /** A class or vendor control request (standard requests are the bus's own business). For an
        OUT request, dataOut holds the data stage. */
    virtual ControlReply control (const USB_SETUP_PACKET& setup, std::span<const std::uint8_t> dataOut) = 0;

    /** One isochronous OUT packet, delivered during its frame. */
    virtual void isochOut (std::uint8_t endpoint, std::uint32_t frame, std::span<const std::uint8_t> packet) = 0;

    /** An isochronous OUT packet that never went out: submitted too late or with a start frame
        the bus refused, or failed on the wire. A real device cannot tell; a model can count what
        it lost. */
    virtual void isochMissed (std::uint8_t /*endpoint*/, std::span<const std::uint8_t> /*packet*/) {}

    virtual void bulkOut (std::uint8_t endpoint, std::span<const std::uint8_t> data) = 0;

    /** Data for a bulk IN transfer, or nothing while the device has none (it NAKs). */
    virtual std::optional<std::vector<std::uint8_t>> bulkIn (std::uint8_t endpoint, std::size_t maxLength) = 0;

    virtual void alternateSettingSelected (std::uint8_t interfaceNumber, std::uint8_t alternateSetting) = 0;
};

} // namespace usb
