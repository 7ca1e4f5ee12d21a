/*
 * Claims a local socket path and turns connections on it into client sessions. The constructor
 * does all the claiming and throws on failure, so serve starts with a listening socket. serve then
 * loops on one thread, reaping finished sessions, watching the stop descriptor and accepting. The
 * session list is touched only from serve, accept and the destructor, without a lock, so these
 * must not overlap.
 */
#include "Server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace devhost
{

namespace
{
    std::runtime_error systemError (const std::string& what)
    {
        return std::runtime_error (what + ": " + std::strerror (errno));
    }

    /** The socket's folder must be this user's own and closed to everyone else. */
    void prepareFolder (const std::string& socketPath)
    {
        const auto slash = socketPath.rfind ('/');
        if (slash == std::string::npos || slash == 0)
            return;
        const auto folder = socketPath.substr (0, slash);
        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw systemError ("cannot create " + folder);
        struct stat info {};
        // An existing folder gets past mkdir, so it is checked here. lstat does not follow a link,
        // so a link in the folder's place is refused, as is a folder with mode 0775.
        if (::lstat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            throw std::runtime_error (folder + " is not a folder of this user's own");
    }

    constexpr int sendTimeoutSeconds = 5;
    constexpr int reapIntervalMs = 200;
}

Server::Server (DeviceHost& deviceHost, std::string path) : host (deviceHost), socketPath (std::move (path))
{
    sockaddr_un address {};
    // The path must leave room for its terminating zero, which the zeroed address supplies after
    // the memcpy below.
    if (socketPath.empty() || socketPath.size() >= sizeof (address.sun_path))
        throw std::runtime_error ("socket path too long: " + socketPath);
    prepareFolder (socketPath);

    // A socket left by a host that died is replaced; a live host keeps its own.
    if (devlink::connectTo (socketPath).valid())
        throw std::runtime_error ("a device host already serves " + socketPath);
    struct stat existing {};
    // Only a socket is removed; an ordinary file at this path stays, and bind then fails.
    if (::lstat (socketPath.c_str(), &existing) == 0 && S_ISSOCK (existing.st_mode))
        ::unlink (socketPath.c_str());

    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, socketPath.data(), socketPath.size());
    listening = devlink::FileDescriptor (::socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    // bind creates the socket file under the current mask, so the mask is narrowed first and put
    // back right after.
    const auto previousMask = ::umask (0077);
    const bool bound = ::bind (listening.get(), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (previousMask);
    if (! bound || ::listen (listening.get(), 64) != 0)
        throw systemError ("cannot listen on " + socketPath);
}

Server::~Server()
{
    // Every session is disconnected before clear destroys the first one.
    for (auto& session : sessions)
        session->disconnect();
    sessions.clear();
    ::unlink (socketPath.c_str());
}

void Server::serve (int stopDescriptor)
{
    pollfd watched[] { { listening.get(), POLLIN, 0 }, { stopDescriptor, POLLIN, 0 } };
    while (true)
    {
        // Ended sessions give back their threads and descriptors even while no one connects.
        std::erase_if (sessions, [] (const auto& session) { return session->finished(); });
        // A timeout returns 0 and falls through both checks below, so the loop reaps again about
        // every 200 ms.
        if (::poll (watched, 2, reapIntervalMs) < 0)
        {
            if (errno == EINTR)
                continue;
            throw systemError ("poll");
        }
        // The stop descriptor is looked at first, so a connection arriving in the same round is
        // not accepted.
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents & POLLIN)
            accept();
    }
}

void Server::accept()
{
    devlink::FileDescriptor connection (::accept4 (listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (! connection.valid())
        return;

    ucred peer {};
    socklen_t length = sizeof (peer);
    // The kernel supplies these credentials, not the client; if they cannot be read, the
    // connection is dropped too.
    if (::getsockopt (connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        return;

    // An answer that cannot be delivered in this time ends the session: a client that stops
    // reading cannot hold a host thread.
    const timeval sendTimeout { sendTimeoutSeconds, 0 };
    ::setsockopt (connection.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof (sendTimeout));

    sessions.push_back (std::make_unique<ClientSession> (host, std::move (connection), peer.pid));
}

} // namespace devhost
