#pragma once

#include "Messages.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace devlink
{

/** An owned file descriptor. */
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
    ~FileDescriptor();
    FileDescriptor (FileDescriptor&& other) noexcept : fd (other.release()) {}
    FileDescriptor& operator= (FileDescriptor&& other) noexcept;

    int get() const noexcept           { return fd; }
    bool valid() const noexcept        { return fd >= 0; }
    int release() noexcept             { const int kept = fd; fd = -1; return kept; }

private:
    int fd = -1;
};

/** One datagram with an optional descriptor passed beside it. */
struct Datagram
{
    std::vector<std::uint8_t> bytes;
    FileDescriptor passed;
    bool truncated = false;     // larger than maxMessageBytes: its rest was dropped
};

/** Sends one whole datagram; false when the peer is gone. */
bool sendDatagram (int socket, std::span<const std::uint8_t> bytes, int passedDescriptor = -1);
/** Sends one whole datagram only if the socket's send buffer has room for it now; false when it
    has not, or the peer is gone. */
bool sendDatagramNow (int socket, std::span<const std::uint8_t> bytes);
/** Blocks for the next datagram; nothing when the peer has closed the connection or it failed. */
std::optional<Datagram> receiveDatagram (int socket);

/** The user id of the process at the other end of a connected socket; -1 when unknown. */
uid_t peerUser (int socket);

/** The socket of the device host: QTAVO_DEVHOST_SOCKET when set, else a folder of this user's own
    (XDG_RUNTIME_DIR, or /tmp/qtavo-UID) holding devhost.sock. */
std::string defaultSocketPath();

/** A connected client socket, or an invalid descriptor when no host listens there. */
FileDescriptor connectTo (const std::string& socketPath);

} // namespace devlink
