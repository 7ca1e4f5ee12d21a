#pragma once

#include "Messages.h"

#include <optional>
#include <string_view>

namespace devlink
{

/** A unit as written on a command line: a model name (metraxa, ostro2, kavel) followed by
    comma-separated settings: label=A1, latency=50 (tenths of a millisecond), firmware=0x0102
    (the release number), vendor=0x3C7A, port=N (a unit plugged into the port another one
    left gets that one's interface paths). Nothing for a malformed description. */
std::optional<PlugUnit> parseUnitDescription (std::string_view description);

/** The model name of a product id, or "unknown". */
std::string_view modelName (std::uint16_t productId);

} // namespace devlink
