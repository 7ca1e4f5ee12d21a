#pragma once

#include "DeviceHost.h"
#include "Socket.h"

#include <atomic>
#include <thread>

namespace devhost
{

/** One connection of a client: a short query, a file (from the open until the close or the
    client's end), or a notification channel. Runs on its own thread; whatever the client sends,
    the worst it gets is an error answer, and its file is cleaned up however the connection ends. */
class ClientSession
{
public:
    ClientSession (DeviceHost& host, devlink::FileDescriptor socket, pid_t client);
    ~ClientSession();

    ClientSession (const ClientSession&) = delete;
    ClientSession& operator= (const ClientSession&) = delete;

    bool finished() const noexcept { return done.load(); }
    /** Ends the session from outside (the host is stopping). */
    void disconnect();

private:
    void run();
    /** False ends the session. */
    bool handle (const devlink::Request& request);
    bool answer (const devlink::Answer& answer, int passedDescriptor = -1);
    bool clientHungUp() const;

    DeviceHost& host;
    devlink::FileDescriptor socket;  // answers from this thread, events from the plugging one: each a whole datagram, no lock
    const pid_t client;
    std::unique_ptr<DeviceHost::OpenFile> file;
    std::optional<DeviceHost::SubscriptionId> subscription;
    std::atomic<bool> done = false;
    std::jthread thread;
};

} // namespace devhost
