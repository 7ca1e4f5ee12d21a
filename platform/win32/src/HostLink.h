#pragma once

#include "Socket.h"

#include <optional>
#include <vector>

namespace win32
{

/** A connection to the device host: one request at a time, each answered in turn. */
class HostLink
{
public:
    /** Nothing when no device host serves this user (the machine then has no such devices). */
    static std::optional<HostLink> connect();

    /** The answer, and a descriptor that came with it; nothing when the host is gone. */
    std::optional<devlink::Answer> call (const devlink::Request& request, devlink::FileDescriptor* passed = nullptr);

    /** The present interfaces of a class; none when the host did not answer. */
    std::vector<devlink::InterfaceEntry> interfaces (const devlink::Guid& interfaceClass);

    /** For a notification channel: blocks for the next event; nothing once the channel closed. */
    std::optional<devlink::Event> nextEvent();

    int socket() const noexcept { return connection.get(); }

private:
    explicit HostLink (devlink::FileDescriptor socket) : connection (std::move (socket)) {}

    devlink::FileDescriptor connection;
};

} // namespace win32
