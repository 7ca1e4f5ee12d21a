#pragma once

#include "InterfacePaths.h"
#include "Messages.h"

#include "Bus.h"
#include "Host.h"
#include "Unit.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace devhost
{

/** The kernel side of the simulated machine: the real driver on the kernel stand-in, the bus with
    its units, the plug-and-play view of their interfaces and the files clients hold open on them.
    Every call is safe from any session thread. */
class DeviceHost
{
public:
    explicit DeviceHost (std::unique_ptr<usb::Bus> bus);
    ~DeviceHost();

    DeviceHost (const DeviceHost&) = delete;
    DeviceHost& operator= (const DeviceHost&) = delete;

    // ---- units -------------------------------------------------------------------------------
    devlink::UnitInfo plug (const devlink::PlugUnit& request);
    NTSTATUS unplug (std::uint32_t unitId);
    std::vector<devlink::UnitInfo> units() const;
    NTSTATUS injectFault (const devlink::InjectFault& request);
    std::optional<devlink::UnitFollowed> followed (std::uint32_t unitId, std::uint64_t firstTick) const;

    // ---- plug and play -----------------------------------------------------------------------
    std::vector<devlink::InterfaceEntry> enumerate (const devlink::Guid& interfaceClass) const;
    std::optional<std::uint32_t> parentOf (std::uint32_t devInst) const;

    using EventSink = std::function<void (const devlink::Event&)>;
    using SubscriptionId = std::uint64_t;
    /** The sink runs on the thread that plugs or unplugs a unit, under the host's lock: it must
        hand the event on without waiting for the subscriber. */
    SubscriptionId subscribe (const devlink::Guid& interfaceClass, EventSink sink);
    void unsubscribe (SubscriptionId id);

    // ---- files -------------------------------------------------------------------------------
    struct Unit;

    /** A client's handle on one interface of a unit. */
    struct OpenFile
    {
        std::shared_ptr<Unit> unit;
        bool labelInterface;               // the WinUSB function, not the driver's
        kmdf::Process* process;
        kmdf::Host::Handle handle;         // the driver's file; 0 for the label interface
        std::uint32_t access;
        std::uint32_t share;
    };

    struct OpenResult
    {
        NTSTATUS status;
        std::unique_ptr<OpenFile> file;
    };
    OpenResult open (pid_t client, const devlink::OpenInterface& request);

    struct ControlResult
    {
        devlink::Answer answer;
        int viewFile = -1;        // for a mapping: the pool file to pass beside the answer
    };
    ControlResult ioControl (OpenFile& file, const devlink::IoControl& request);

    /** Cleanup then close, as when the client's last handle goes. */
    void close (std::unique_ptr<OpenFile> file);

    devlink::Answer interfaceSettings (OpenFile& file, std::uint8_t alternateSetting) const;
    /** stopWaiting is polled while the transfer is under way; true cancels it (the client left). */
    devlink::Answer pipeTransfer (OpenFile& file, const devlink::PipeTransfer& request, const std::function<bool()>& stopWaiting);

private:
    kmdf::Process& processFor (pid_t client);
    std::shared_ptr<Unit> findUnit (std::uint32_t unitId) const;
    devlink::UnitInfo describe (const Unit& unit) const;
    void notify (devlink::EventAction action, const GUID& interfaceClass, const std::string& path);

    std::unique_ptr<usb::Bus> bus;
    kmdf::Host host;

    // Plug, unplug, open and close change the device tree and its open files one at a time.
    std::mutex pnpMutex;

    mutable std::mutex mutex;      // guards what follows
    std::map<std::uint32_t, std::shared_ptr<Unit>> plugged;
    std::uint32_t nextUnitId = 1;
    std::map<pid_t, kmdf::Process*> processes;
    std::map<SubscriptionId, std::pair<GUID, EventSink>> subscriptions;
    SubscriptionId nextSubscriptionId = 1;
};

} // namespace devhost
