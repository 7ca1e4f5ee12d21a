#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QTavoProtocol.h"

/** A Plugin Latency Guard as it is stored: 0 to 250 ms in steps of 50, halves rounded up. */
constexpr std::int32_t roundLatencyGuardMs (std::int32_t ms) noexcept
{
    return ms < 0 ? 0 : (ms > 250 ? 250 : (ms + 25) / 50 * 50);
}

/** The settings the host saves with a project, and their byte layout (little-endian):
    Latency Adjustment (64-bit float, seconds), the marker 256 (32 bits), Plugin Latency Guard
    (32 bits, ms), the page on screen (1 byte), the saved device id (UTF-8, ending in a zero byte),
    the saved device type (32 bits), Force autoplay (1 byte).

    Shorter blobs from earlier versions read with a fallback for every missing field; a blob that
    has only one byte after the marker keeps the guard as an on/off flag (250 ms or 0).
*/
struct ProcessorState
{
    static constexpr std::int32_t formatMarker = 256;

    /** A Latency Adjustment beyond what the editor and the calibration produce is damage. */
    static constexpr double maxLatencyAdjustmentSeconds = 0.1;

    /** The longest device id a device can have: "win:" and an interface path, which Windows holds
        in at most 32,767 UTF-16 units (the longest name its object manager takes, and so the
        longest path), each at most 3 bytes in UTF-8. A longer id names no device: it reads as none. */
    static constexpr std::size_t maxSavedDeviceIdBytes = 4 + 3 * 32767;

    double latencyAdjustment = 0.0;
    std::int32_t latencyGuardMs = 0;
    bool showSettingsPage = false;
    std::string savedDeviceId;
    DeviceModel savedDeviceType = DeviceModel::none;
    bool forceAutoplay = false;

    static ProcessorState read (const void* data, std::size_t size);
    std::vector<std::uint8_t> write() const;

    bool operator== (const ProcessorState&) const = default;
};
