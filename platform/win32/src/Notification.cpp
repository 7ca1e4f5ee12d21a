/*
 * Runs one registration as a loop on its own thread. The constructor subscribes, start() launches
 * deliver(), and deliver() turns host events into callbacks until the channel ends, then reports
 * the known paths removed and goes through reconnect() to the next host. stop() shares the
 * stopping flag and the link with that thread under the mutex. The object must be in the handle
 * table before start(), because deliver() takes its own reference by looking the handle up.
 */
#include "Notification.h"

#include "WideText.h"

#include <sys/socket.h>

#include <chrono>
#include <utility>
#include <cstring>
#include <vector>

namespace win32
{

namespace
{
    /** How often a registration whose host went away looks for a new one. */
    constexpr auto reconnectInterval = std::chrono::milliseconds (100);

    // Asks over a short-lived link of its own, so the answer cannot mix with events on the
    // subscribed channel. Without a host the set is empty.
    std::set<std::string> presentPaths (const devlink::Guid& interfaceClass)
    {
        std::set<std::string> paths;
        if (auto link = HostLink::connect())
            for (const auto& entry : link->interfaces (interfaceClass))
                paths.insert (entry.path);
        return paths;
    }
}

Notification::Notification (const devlink::Guid& filterClass, PVOID callbackContext, PCM_NOTIFY_CALLBACK callbackFunction)
    : link (subscribe (filterClass)), interfaceClass (filterClass), context (callbackContext), callback (callbackFunction)
{
}

Notification::~Notification()
{
    if (thread.joinable())
        thread.detach();
}

std::optional<HostLink> Notification::subscribe (const devlink::Guid& interfaceClass)
{
    auto channel = HostLink::connect();
    if (! channel)
        return std::nullopt;
    if (const auto answer = channel->call (devlink::Subscribe { interfaceClass }); ! answer || answer->status < 0)
        return std::nullopt;
    return channel;
}

void Notification::start (HCMNOTIFICATION handle)
{
    thread = std::thread ([this, handle] { deliver (handle); });
}

void Notification::stop()
{
    {
        std::lock_guard lock (mutex);
        stopping = true;
        // Shutting the socket down wakes a nextEvent() blocked in receive, while the descriptor
        // stays open for the thread still using it.
        if (link)
            ::shutdown (link->socket(), SHUT_RDWR);
    }
    stopped.notify_all();

    // Called from the callback, this is the delivering thread itself, and joining it would
    // deadlock.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else if (thread.joinable())
        thread.join();
}

void Notification::deliver (HCMNOTIFICATION handle)
{
    // Keeps this registration alive while a callback that unregisters it is still running.
    const auto self = ObjectTable::find<Notification> (handle);
    // Taken after subscribing, so an interface that arrives in between shows up in this snapshot
    // or as an event. These first paths are recorded without being announced.
    present = presentPaths (interfaceClass);

    for (;;)
    {
        while (const auto event = link ? link->nextEvent() : std::nullopt)
        {
            if (event->action == devlink::EventAction::arrival)
                present.insert (event->path);
            else
                present.erase (event->path);
            announce (handle, event->action, event->path);
        }

        // The channel ended: unregistered, or the device host went away with its devices.
        announceAllRemoved (handle);

        if (! reconnect())
            return;

        present = presentPaths (interfaceClass);
        for (const auto& path : present)
            announce (handle, devlink::EventAction::arrival, path);
    }
}

void Notification::announceAllRemoved (HCMNOTIFICATION handle)
{
    const auto removed = std::exchange (present, {});
    for (const auto& path : removed)
        announce (handle, devlink::EventAction::removal, path);
}

bool Notification::reconnect()
{
    std::unique_lock lock (mutex);

    while (! stopping)
    {
        // Connecting happens unlocked, so stop() need not wait for it.
        lock.unlock();
        auto channel = subscribe (interfaceClass);
        lock.lock();

        // stop() may have run during the attempt and could not shut down this new channel, so it
        // is dropped here instead of becoming the link.
        if (stopping)
            break;
        if (channel)
        {
            link = std::move (channel);
            return true;
        }

        stopped.wait_for (lock, reconnectInterval);
    }
    return false;
}

void Notification::announce (HCMNOTIFICATION handle, devlink::EventAction action, const std::string& path)
{
    // A callback may unregister: nothing more is delivered after that.
    {
        std::lock_guard lock (mutex);
        if (stopping)
            return;
    }

    const auto widePath = widen (path);
    const auto size = offsetof (CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink) + (widePath.size() + 1) * sizeof (WCHAR);
    // Rounds up to whole aligned units: with 16-byte units, a size of 33 gives (33 + 15) / 16 = 3
    // units.
    std::vector<std::max_align_t> storage ((size + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
    auto* data = reinterpret_cast<CM_NOTIFY_EVENT_DATA*> (storage.data());
    data->FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    data->Reserved = 0;
    std::memcpy (&data->u.DeviceInterface.ClassGuid, interfaceClass.data(), sizeof (GUID));
    std::memcpy (reinterpret_cast<std::byte*> (data) + offsetof (CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink),
                 widePath.c_str(), (widePath.size() + 1) * sizeof (WCHAR));
    const auto notifyAction = action == devlink::EventAction::arrival ? CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL
                                                                       : CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL;
    // Runs without the mutex, since the callback may call stop(), which locks it. The data lives
    // only until the callback returns.
    callback (handle, context, notifyAction, data, static_cast<DWORD> (size));
}

} // namespace win32
