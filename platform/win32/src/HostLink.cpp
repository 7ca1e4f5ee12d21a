/*
 * Talks to the device host over one socket that the link owns, one datagram per message. connect()
 * yields a link only when the socket is valid. call() sends a request and takes the next datagram
 * as its answer, so two calls on one link must not overlap. After a Subscribe request the link
 * serves nextEvent(), which blocks on the same socket.
 */
#include "HostLink.h"

namespace win32
{

std::optional<HostLink> HostLink::connect()
{
    auto socket = devlink::connectTo (devlink::defaultSocketPath());
    if (! socket.valid())
        return std::nullopt;
    return HostLink (std::move (socket));
}

std::optional<devlink::Answer> HostLink::call (const devlink::Request& request, devlink::FileDescriptor* passed)
{
    if (! devlink::sendDatagram (connection.get(), devlink::encode (request)))
        return std::nullopt;
    auto datagram = devlink::receiveDatagram (connection.get());
    // A cut-off datagram is dropped before decoding and counts as no answer.
    if (! datagram || datagram->truncated)
        return std::nullopt;
    auto message = devlink::decodeHostMessage (datagram->bytes);
    auto* answer = message ? std::get_if<devlink::Answer> (&*message) : nullptr;
    if (answer == nullptr)
        return std::nullopt;
    if (passed != nullptr)
        *passed = std::move (datagram->passed);
    return std::move (*answer);
}

std::vector<devlink::InterfaceEntry> HostLink::interfaces (const devlink::Guid& interfaceClass)
{
    if (const auto answer = call (devlink::EnumerateInterfaces { interfaceClass }); answer && answer->status >= 0)
        if (const auto* entries = std::get_if<std::vector<devlink::InterfaceEntry>> (&answer->result))
            return *entries;
    return {};
}

std::optional<devlink::Event> HostLink::nextEvent()
{
    while (auto datagram = devlink::receiveDatagram (connection.get()))
    {
        // A truncated or undecodable datagram is skipped, so only a failed receive ends the loop.
        auto message = datagram->truncated ? std::nullopt : devlink::decodeHostMessage (datagram->bytes);
        if (auto* event = message ? std::get_if<devlink::Event> (&*message) : nullptr)
            return std::move (*event);
    }
    return std::nullopt;
}

} // namespace win32
