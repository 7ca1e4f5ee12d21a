#pragma once

#include "HostLink.h"
#include "Objects.h"

#include <cfgmgr32.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace win32
{

/** One device-interface notification registration: the callback runs on a thread of its own
    for every arrival and removal of the class.

    As on the system it stands for, a registration outlives the device host: when the host goes
    away every device of the class it served is announced removed, and when a host comes back the
    registration subscribes to it again and announces its devices as arrivals. */
class Notification final : public Object
{
public:
    /** Subscribes to the current device host; without one, the registration waits for a host to serve. */
    Notification (const devlink::Guid& interfaceClass, PVOID callbackContext, PCM_NOTIFY_CALLBACK callbackFunction);

    // The delivering thread holds a reference while it runs, so it is either finished or this one.
    ~Notification() override;

    void start (HCMNOTIFICATION handle);

    /** Ends the channel and waits for a callback under way, unless called from the callback. */
    void stop();

private:
    /** A notification channel to the current host, subscribed to the class; nothing without a host. */
    static std::optional<HostLink> subscribe (const devlink::Guid& interfaceClass);

    void deliver (HCMNOTIFICATION handle);
    void announce (HCMNOTIFICATION handle, devlink::EventAction action, const std::string& path);
    void announceAllRemoved (HCMNOTIFICATION handle);
    /** Waits for a host to serve again and subscribes to it; false once stopped. */
    bool reconnect();

    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::optional<HostLink> link;   // replaced only by the delivering thread, under the mutex

    const devlink::Guid interfaceClass;
    const PVOID context;
    const PCM_NOTIFY_CALLBACK callback;
    std::set<std::string> present;   // the delivering thread's: what it last announced present
    std::thread thread;
};

} // namespace win32
