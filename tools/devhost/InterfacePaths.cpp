/*
 * Builds the device node numbers and interface paths of a simulated unit, and compares such paths.
 * namesFor mixes the port into the instance with an odd multiplier, which wraps in 32 bits yet
 * keeps different ports apart, and hands the result to path for both interfaces.
 */
#include "InterfacePaths.h"

#include "QTavoProtocol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace devhost
{

namespace
{
    std::string path (std::uint16_t vendorId, std::uint16_t productId, unsigned function, std::uint32_t instance, const GUID& interfaceClass)
    {
        const auto& c = interfaceClass;
        char text[160];
        std::snprintf (text, sizeof (text),
                       "\\\\?\\USB#VID_%04X&PID_%04X&MI_%02u#7&%08x&0&%04u#{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                       vendorId, productId, function, instance, function, c.Data1, c.Data2, c.Data3, c.Data4[0], c.Data4[1],
                       c.Data4[2], c.Data4[3], c.Data4[4], c.Data4[5], c.Data4[6], c.Data4[7]);
        return text;
    }
}

UnitNames namesFor (std::uint32_t unitId, std::uint32_t port, std::uint16_t vendorId, std::uint16_t productId)
{
    // Steps of 4 leave room for the three nodes: unit 1 gets 0x1004 to 0x1006, unit 2 starts at
    // 0x1008.
    const std::uint32_t parent = 0x1000 + unitId * 4;
    // A port-dependent instance number, as the hub gives each composite device.
    const std::uint32_t instance = 0x2f3a1b4cu ^ (port * 0x9e3779b1u);
    return { parent, parent + 1, parent + 2,
             path (vendorId, productId, 2, instance, GUID_DEVINTERFACE_SYNC_STREAM),
             path (vendorId, productId, 3, instance, labelInterfaceClass) };
}

bool samePath (const std::string& a, const std::string& b)
{
    // Both ends are passed, so paths of different length compare unequal instead of reading past
    // b.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (unsigned char x, unsigned char y) {
        return std::tolower (x) == std::tolower (y);
    });
}

} // namespace devhost
