#pragma once

#include <cstdint>
#include <vector>

namespace usb
{

enum class TransferType : std::uint8_t { control = 0, isochronous = 1, bulk = 2, interrupt = 3 };

struct Endpoint
{
    std::uint8_t address = 0;          // bit 7 set: IN
    TransferType type = TransferType::bulk;
    std::uint16_t maxPacketSize = 64;
    std::uint8_t interval = 1;

    bool isIn() const noexcept { return (address & 0x80) != 0; }
};

struct AlternateSetting
{
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0xFF;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<Endpoint> endpoints;
};

struct Interface
{
    std::uint8_t number = 0;
    std::vector<AlternateSetting> settings;   // in descriptor order; settings[0] is active after configuration
};

/** What a device reports about itself: its device descriptor fields and its one configuration. */
struct DeviceDescription
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0;          // bcdDevice
    std::uint8_t configurationValue = 1;
    std::vector<Interface> interfaces;

    const Interface* findInterface (std::uint8_t number) const noexcept
    {
        for (const auto& candidate : interfaces)
            if (candidate.number == number)
                return &candidate;
        return nullptr;
    }
};

} // namespace usb
