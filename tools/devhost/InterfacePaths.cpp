#include "InterfacePaths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace devhost
{

namespace
{
    constexpr const char* streamClass = "{15ba7519-3f60-4977-897d-e796ec45325d}";
    constexpr const char* labelClass = "{f75bae01-bbe8-4356-9dde-a18422f87067}";

    std::string path (std::uint16_t vendorId, std::uint16_t productId, unsigned function, std::uint32_t instance, const char* interfaceClass)
    {
        char text[160];
        std::snprintf (text, sizeof (text), "\\\\?\\USB#VID_%04X&PID_%04X&MI_%02u#7&%08x&0&%04u#%s",
                       vendorId, productId, function, instance, function, interfaceClass);
        return text;
    }
}

UnitNames namesFor (std::uint32_t unitId, std::uint32_t port, std::uint16_t vendorId, std::uint16_t productId)
{
    const std::uint32_t parent = 0x1000 + unitId * 4;
    // A port-dependent instance number, as the hub gives each composite device.
    const std::uint32_t instance = 0x2f3a1b4cu ^ (port * 0x9e3779b1u);
    return { parent, parent + 1, parent + 2,
             path (vendorId, productId, 2, instance, streamClass),
             path (vendorId, productId, 3, instance, labelClass) };
}

bool samePath (const std::string& a, const std::string& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (unsigned char x, unsigned char y) {
        return std::tolower (x) == std::tolower (y);
    });
}

} // namespace devhost
