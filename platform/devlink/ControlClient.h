#pragma once

#include "Messages.h"
#include "Socket.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace devlink
{

/** A control connection to the device host: one request, one answer, as qtavo-devctl and the
    host harness ask about units. */
class ControlClient
{
public:
    explicit ControlClient (const std::string& socketPath);

    bool connected() const   { return socket.valid(); }

    std::optional<Answer> call (const Request& request);

    /** What the unit follows, with its ticks from number firstTick on (a page at most; none by default). */
    std::optional<UnitFollowed> followed (std::uint32_t unit, std::uint64_t firstTick = std::numeric_limits<std::uint64_t>::max());

    /** What the unit follows, with every tick it still keeps from number firstTick on, fetched page by page. */
    std::optional<UnitFollowed> followedWithAllTicks (std::uint32_t unit, std::uint64_t firstTick = 0);

private:
    FileDescriptor socket;
};

} // namespace devlink
