#pragma once

#include <windows.h>
#include <cfgmgr32.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/** A unit's short label: 0, 1 or 2 characters of deviceLabelAlphabet. */
using DeviceLabel = std::string;

inline constexpr std::string_view deviceLabelAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._";

/** Decodes what the unit answered on its IN pipe: a label (possibly empty), or nothing when the
    answer is not a valid one (wrong length, status or characters). */
std::optional<DeviceLabel> decodeDeviceLabelAnswer (const std::uint8_t* answer, std::size_t length);

/** Asks the unit under the given parent device node for its label over its WinUSB interface
    (interface 3), which is opened exclusively for the exchange. Nothing on any failure. Slow (up
    to two 100 ms pipe time-outs): run it outside any lock. */
std::optional<DeviceLabel> queryDeviceLabel (DEVINST parent);
