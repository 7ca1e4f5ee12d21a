/*
 * Serves one client connection: a thread receives a datagram, decodes it, has the device host
 * carry it out and sends the answer before it takes the next. An open or a subscription changes
 * what the connection may ask from then on, and handle enforces this before it dispatches. However
 * the loop ends, run gives back the subscription and the file before it reports the session
 * finished.
 */
#include "ClientSession.h"

#include <guiddef.h>

#include <poll.h>
#include <sys/socket.h>

namespace devhost
{

namespace
{
    // Joins the lambdas into one visitor, so std::visit picks the handler by the request's type. A
    // request type without a handler does not compile.
    template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

    devlink::Answer status (NTSTATUS code) { return { code, 0, {} }; }

    /** Room for over a hundred events (the kernel doubles the value for its bookkeeping): a
        subscriber that reads is never that far behind, units being plugged by hand or by script. */
    constexpr int eventBacklogBytes = 64 * 1024;
}

ClientSession::ClientSession (DeviceHost& deviceHost, devlink::FileDescriptor connected, pid_t clientProcess)
    : host (deviceHost), socket (std::move (connected)), client (clientProcess)
{
    // Started in the body, when the members are initialised, because run uses the socket and the
    // host at once.
    thread = std::jthread ([this] { run(); });
}

ClientSession::~ClientSession()
{
    // The shutdown wakes a receive that is waiting for the client; without it the join could last
    // as long as the client stays connected.
    disconnect();
    thread.join();
}

void ClientSession::disconnect()
{
    ::shutdown (socket.get(), SHUT_RDWR);
}

void ClientSession::run()
{
    while (auto datagram = devlink::receiveDatagram (socket.get()))
    {
        // A truncated datagram is not decoded at all. Like one that does not decode, it gets an
        // error answer and the session goes on.
        const auto request = datagram->truncated ? std::nullopt : devlink::decodeRequest (datagram->bytes);
        const bool carryOn = request ? handle (*request) : answer (status (STATUS_INVALID_PARAMETER));
        if (! carryOn)
            break;
    }

    // notify calls the sinks with the host's mutex held and unsubscribe takes the same mutex, so
    // once this returns no event can reach this session through its captured pointer.
    if (subscription)
        host.unsubscribe (*subscription);
    if (file)
        host.close (std::move (file));
    // Set last: whoever sees finished() may destroy the session, and by then the host holds
    // neither its file nor its subscription.
    done = true;
}

bool ClientSession::answer (const devlink::Answer& reply, int passedDescriptor)
{
    return devlink::sendDatagram (socket.get(), devlink::encode (devlink::HostMessage (reply)), passedDescriptor);
}

bool ClientSession::clientHungUp() const
{
    // A poll with no waiting time, so a transfer can ask this again and again while it waits.
    // POLLHUP and POLLERR are reported without being requested.
    pollfd watched { socket.get(), POLLRDHUP, 0 };
    return ::poll (&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool ClientSession::handle (const devlink::Request& request)
{
    // A channel is a file or a subscription for good once it has become one.
    const bool isChannel = file != nullptr || subscription.has_value();
    const bool fileRequest = std::holds_alternative<devlink::IoControl> (request) || std::holds_alternative<devlink::CloseFile> (request)
                          || std::holds_alternative<devlink::QueryInterfaceSettings> (request)
                          || std::holds_alternative<devlink::PipeTransfer> (request);
    // With a file open, only file requests pass; without one, they are refused. A subscribed
    // channel has no file, so the first half refuses its file requests and the second half
    // everything else.
    if (fileRequest != (file != nullptr) || (isChannel && ! fileRequest))
        return answer (status (STATUS_INVALID_DEVICE_REQUEST));

    return std::visit (Overloaded {
        [this] (const devlink::EnumerateInterfaces& m) { return answer ({ STATUS_SUCCESS, 0, host.enumerate (m.interfaceClass) }); },
        [this] (const devlink::GetParent& m) {
            const auto parent = host.parentOf (m.devInst);
            return answer (parent ? devlink::Answer { STATUS_SUCCESS, 0, *parent } : status (STATUS_NO_SUCH_DEVICE));
        },
        [this] (const devlink::OpenInterface& m) {
            // A refused open leaves file null, so the client may try again on the same connection.
            auto opened = host.open (client, m);
            file = std::move (opened.file);
            return answer (status (opened.status));
        },
        [this] (const devlink::IoControl& m) {
            const auto result = host.ioControl (*file, m);
            return answer (result.answer, result.viewFile);
        },
        [this] (const devlink::CloseFile&) {
            // The move leaves file null, so run does not close it a second time.
            host.close (std::move (file));
            answer (status (STATUS_SUCCESS));
            return false;
        },
        [this] (const devlink::Subscribe& m) {
            // The channel's send buffer is the subscriber's queue of undelivered events. An event
            // that finds it full ends the channel at once: a subscriber that stopped reading is
            // dropped and never holds up the unit being plugged nor the other subscribers.
            ::setsockopt (socket.get(), SOL_SOCKET, SO_SNDBUF, &eventBacklogBytes, sizeof (eventBacklogBytes));
            subscription = host.subscribe (m.interfaceClass, [this] (const devlink::Event& event) {
                if (! devlink::sendDatagramNow (socket.get(), devlink::encode (devlink::HostMessage (event))))
                    ::shutdown (socket.get(), SHUT_RDWR);
            });
            return answer (status (STATUS_SUCCESS));
        },
        [this] (const devlink::QueryInterfaceSettings& m) { return answer (host.interfaceSettings (*file, m.alternateSetting)); },
        [this] (const devlink::PipeTransfer& m) {
            return answer (host.pipeTransfer (*file, m, [this] { return clientHungUp(); }));
        },
        [this] (const devlink::ListUnits&) { return answer ({ STATUS_SUCCESS, 0, host.units() }); },
        [this] (const devlink::PlugUnit& m) {
            // The status is read before info is moved into the answer. A unit the driver did not
            // bind is still listed there, beside the failed status.
            auto info = host.plug (m);
            const auto bound = info.bindStatus;
            return answer ({ bound, 0, std::vector<devlink::UnitInfo> { std::move (info) } });
        },
        [this] (const devlink::UnplugUnit& m) { return answer (status (host.unplug (m.unitId))); },
        [this] (const devlink::InjectFault& m) { return answer (status (host.injectFault (m))); },
        [this] (const devlink::WatchUnit& m) {
            const auto followed = host.followed (m.unitId, m.firstTick);
            return answer (followed ? devlink::Answer { STATUS_SUCCESS, 0, *followed } : status (STATUS_NO_SUCH_DEVICE));
        },
    }, request);
}

} // namespace devhost
