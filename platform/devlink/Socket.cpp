/*
 * Exchanges datagrams over Unix sequenced-packet sockets, each able to carry a file descriptor,
 * and connects a client to the device host. connectTo takes a path such as defaultSocketPath gives
 * and returns the socket that the send and receive functions work on. FileDescriptor owns each
 * socket opened here, so an early return closes it.
 */
#include "Socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace devlink
{

FileDescriptor::~FileDescriptor()
{
    if (fd >= 0)
        ::close (fd);
}

FileDescriptor& FileDescriptor::operator= (FileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);
        fd = other.release();
    }
    return *this;
}

namespace
{
    // The caller keeps ownership of passedDescriptor: the kernel gives the receiver its own
    // duplicate. A negative value sends the bytes alone.
    bool send (int socket, std::span<const std::uint8_t> bytes, int passedDescriptor, int flags)
    {
        iovec part { const_cast<std::uint8_t*> (bytes.data()), bytes.size() };
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;

        alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] {};
        if (passedDescriptor >= 0)
        {
            message.msg_control = control;
            message.msg_controllen = sizeof (control);
            auto* header = CMSG_FIRSTHDR (&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN (sizeof (int));
            std::memcpy (CMSG_DATA (header), &passedDescriptor, sizeof (int));
        }

        ssize_t sent;
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that could
        // end the process. Only an interrupted call is repeated; a full buffer under MSG_DONTWAIT
        // yields false.
        do
            sent = ::sendmsg (socket, &message, MSG_NOSIGNAL | flags);
        while (sent < 0 && errno == EINTR);
        return sent == static_cast<ssize_t> (bytes.size());
    }
}

bool sendDatagram (int socket, std::span<const std::uint8_t> bytes, int passedDescriptor)
{
    return send (socket, bytes, passedDescriptor, 0);
}

bool sendDatagramNow (int socket, std::span<const std::uint8_t> bytes)
{
    return send (socket, bytes, -1, MSG_DONTWAIT);
}

std::optional<Datagram> receiveDatagram (int socket)
{
    Datagram datagram;
    datagram.bytes.resize (maxMessageBytes);
    iovec part { datagram.bytes.data(), datagram.bytes.size() };
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] {};
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    ssize_t received;
    do
        received = ::recvmsg (socket, &message, MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    if (received < 0)
        return std::nullopt;
    // A sequenced-packet socket reads an empty datagram and the peer's end alike as 0 bytes.
    if (received == 0)
    {
        // Only hang-up is asked for, so waiting data does not count. Zero from poll means the
        // connection is still open and the datagram was really empty.
        pollfd watched { socket, POLLRDHUP, 0 };
        if (::poll (&watched, 1, 0) != 0)
            return std::nullopt;
    }

    // Take every descriptor that came along, so none leaks; only a single one is ever expected.
    for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
        {
            // Padding can leave room for a second descriptor: on 64-bit Linux a cmsg_len of 24
            // less the header's 16 gives 8 bytes, thus a count of 2.
            const auto count = (header->cmsg_len - CMSG_LEN (0)) / sizeof (int);
            for (std::size_t i = 0; i < count; ++i)
            {
                int descriptor;
                std::memcpy (&descriptor, CMSG_DATA (header) + i * sizeof (int), sizeof (int));
                if (i == 0 && ! datagram.passed.valid())
                    datagram.passed = FileDescriptor (descriptor);
                else
                    ::close (descriptor);
            }
        }

    // Also set when control data was cut off, so a descriptor may be missing. The datagram is
    // still returned, and the caller has to look at the flag.
    datagram.truncated = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    datagram.bytes.resize (static_cast<std::size_t> (received));
    return datagram;
}

uid_t peerUser (int socket)
{
    ucred peer {};
    socklen_t length = sizeof (peer);
    // On failure -1 becomes the largest uid_t, which matches no real user, so connectTo refuses
    // the host.
    if (::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return static_cast<uid_t> (-1);
    return peer.uid;
}

std::string defaultSocketPath()
{
    // An empty variable counts as unset, and a relative XDG_RUNTIME_DIR is passed over.
    if (const char* chosen = std::getenv ("QTAVO_DEVHOST_SOCKET"); chosen != nullptr && *chosen != 0)
        return chosen;
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
        return std::string (runtime) + "/qtavo/devhost.sock";
    return "/tmp/qtavo-" + std::to_string (::getuid()) + "/devhost.sock";
}

FileDescriptor connectTo (const std::string& socketPath)
{
    sockaddr_un address {};
    // The zeroed address supplies the terminating zero, so one byte must stay free: sun_path has
    // 108 bytes on Linux, and the longest accepted path has 107.
    if (socketPath.size() >= sizeof (address.sun_path))
        return {};
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, socketPath.data(), socketPath.size());

    FileDescriptor socket (::socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (! socket.valid() || ::connect (socket.get(), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        return {};
    // Only a host run by this same user may receive our requests and hand us memory.
    if (peerUser (socket.get()) != ::getuid())
        return {};
    return socket;
}

} // namespace devlink
