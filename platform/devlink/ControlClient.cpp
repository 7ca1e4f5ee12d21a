/*
 * Sends one request to the device host, takes the next datagram as its answer, and builds the unit
 * queries on that exchange. A failed send or receive, a datagram that does not decode and an Event
 * all come back as nullopt.
 */
#include "ControlClient.h"

#include <vector>

namespace devlink
{

ControlClient::ControlClient (const std::string& socketPath) : socket (connectTo (socketPath))
{
}

std::optional<Answer> ControlClient::call (const Request& request)
{
    if (! sendDatagram (socket.get(), encode (request)))
        return std::nullopt;
    const auto datagram = receiveDatagram (socket.get());
    if (! datagram)
        return std::nullopt;
    auto message = decodeHostMessage (datagram->bytes);
    if (auto* answer = message ? std::get_if<Answer> (&*message) : nullptr)
        return *answer;
    return std::nullopt;
}

std::optional<UnitFollowed> ControlClient::followed (std::uint32_t unit, std::uint64_t firstTick)
{
    const auto answer = call (WatchUnit { unit, firstTick });
    const auto* state = answer ? std::get_if<UnitFollowed> (&answer->result) : nullptr;
    return state != nullptr ? std::optional (*state) : std::nullopt;
}

std::optional<UnitFollowed> ControlClient::followedWithAllTicks (std::uint32_t unit, std::uint64_t firstTick)
{
    std::vector<TickHeard> ticks;
    auto next = firstTick;

    while (auto state = followed (unit, next))
    {
        if (state->ticks.empty())
        {
            state->ticks = std::move (ticks);   // the last page: the state as it is now
            return state;
        }
        ticks.insert (ticks.end(), state->ticks.begin(), state->ticks.end());
        // Counted from the first tick the page really holds: asked from 0, a unit whose page
        // starts at 300 with 100 ticks is asked from 400 next.
        next = state->firstTick + state->ticks.size();
    }

    // A request that fails midway drops the pages gathered so far.
    return std::nullopt;
}

} // namespace devlink
