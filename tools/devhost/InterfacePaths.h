#pragma once

#include <cstdint>
#include <string>

#include <guiddef.h>

/** The names the plug-and-play manager gives a unit here: its device nodes (the composite USB
    device and one child per function) and the symbolic links of its two device interfaces, in the
    mixed case Windows hands out (upper-case bus and ids, lower-case instance and class GUID). */
namespace devhost
{

constexpr std::uint32_t rootDevInst = 1;

/** The class WinUSB lists a unit's label interface under: the unit's own, from its INF, whatever
    class the plug-in asks for. */
inline constexpr GUID labelInterfaceClass = { 0xf75bae01, 0xbbe8, 0x4356, { 0x9d, 0xde, 0xa1, 0x84, 0x22, 0xf8, 0x70, 0x67 } };

struct UnitNames
{
    std::uint32_t parentDevInst;
    std::uint32_t streamDevInst;
    std::uint32_t labelDevInst;
    std::string streamPath;
    std::string labelPath;
};

/** The device nodes follow the unit; the paths follow the port it is plugged into. */
UnitNames namesFor (std::uint32_t unitId, std::uint32_t port, std::uint16_t vendorId, std::uint16_t productId);

/** Interface paths compare as the object manager compares names: without regard to ASCII case. */
bool samePath (const std::string& a, const std::string& b);

} // namespace devhost
