/*
 * Stands between the client sessions and the simulated USB units: it attaches units to a bus, has
 * the driver bind them, and answers enumerations, opens, ioctls and transfers. Files on the stream
 * interface go through the driver, files on the label interface straight to the bus. pnpMutex lets
 * plug, unplug, open and close run only one at a time, while mutex guards the tables of units,
 * processes and subscriptions. Where both are needed, pnpMutex is taken first. Ioctls and bulk
 * transfers hold neither while they wait.
 */
#include "DeviceHost.h"

#include <guiddef.h>
#include "QTavoProtocol.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <stdexcept>

// The driver is linked into this program, and C linkage lets its entry point be found under its
// plain name. The constructor hands it to the driver framework's host.
extern "C" DRIVER_INITIALIZE DriverEntry;

namespace devhost
{

// One plugged unit. plug fills in the names, the model, the bus device and the binding before it
// puts the unit into the table, so those who find it there read them without a lock. It is shared,
// so a caller that has found a unit keeps it alive through an unplug.
struct DeviceHost::Unit
{
    std::uint32_t id;
    devlink::PlugUnit config;
    UnitNames names;
    std::shared_ptr<units::Unit> model;
    std::shared_ptr<usb::Device> usbDevice;
    kmdf::DeviceNode* node;            // null when the driver did not bind the unit
    NTSTATUS bindStatus;
    bool present = true;
    // Plain pointers, owned by the sessions. close must take a file out of this list before the
    // file is destroyed, as open reads every entry for its share check.
    std::vector<OpenFile*> opens;      // guarded by pnpMutex
};

namespace
{
    constexpr std::uint32_t readData = FILE_READ_DATA;
    constexpr std::uint32_t writeData = FILE_WRITE_DATA;
    constexpr std::uint32_t shareRead = 1;
    constexpr std::uint32_t shareWrite = 2;
    // The only pipes pipeTransfer accepts.
    constexpr std::uint8_t labelEndpoints[] = { QTAVO_LABEL_ENDPOINT_OUT, QTAVO_LABEL_ENDPOINT_IN };

    // Copies the bytes as they lie in memory, as toBytes does the other way, so both ends of the
    // connection must lay out a GUID alike.
    GUID toGuid (const devlink::Guid& bytes)
    {
        GUID guid;
        std::memcpy (&guid, bytes.data(), sizeof (guid));
        return guid;
    }

    devlink::Guid toBytes (const GUID& guid)
    {
        devlink::Guid bytes;
        std::memcpy (bytes.data(), &guid, sizeof (guid));
        return bytes;
    }

    bool same (const GUID& a, const GUID& b) { return IsEqualGUID (&a, &b) != 0; }

    /** The I/O manager's share check: each side's access must be allowed by the other's sharing. */
    bool sharingAllows (std::uint32_t access, std::uint32_t share, std::uint32_t heldAccess, std::uint32_t heldShare)
    {
        // Only the read and write bits count. If the held file reads and shares reading only, a
        // second open that wants to read and write fails, because its write is not in the held
        // share. An access with neither bit needs nothing from the other side's sharing.
        const auto allowedBy = [] (std::uint32_t wanted, std::uint32_t sharing) {
            return ((wanted & readData) == 0 || (sharing & shareRead) != 0) && ((wanted & writeData) == 0 || (sharing & shareWrite) != 0);
        };
        return allowedBy (access, heldShare) && allowedBy (heldAccess, share);
    }

    // A unit without a label has a fixed answer of four bytes; labelAnswerFor is asked only when
    // there is a text.
    std::vector<std::uint8_t> labelAnswer (const std::string& label)
    {
        return label.empty() ? std::vector<std::uint8_t> { 0x20, 0, 0, 0 } : units::labelAnswerFor (label);
    }

    // A device that is gone and a cancelled transfer keep a status of their own, which a client
    // may need to tell apart; other failures become STATUS_UNSUCCESSFUL. A timeout is not known
    // here, since on the bus it is a cancel like any other: pipeTransfer sorts that out.
    NTSTATUS statusForTransfer (const usb::TransferResult& result)
    {
        if (result.status == USBD_STATUS_SUCCESS)
            return STATUS_SUCCESS;
        if (result.status == USBD_STATUS_DEVICE_GONE)
            return STATUS_DEVICE_NOT_CONNECTED;
        if (result.status == USBD_STATUS_CANCELED)
            return STATUS_CANCELLED;
        return STATUS_UNSUCCESSFUL;
    }
}

// host is built on *bus, so bus must be declared before it in the class: members are initialised
// in the order of declaration. A driver that fails to load ends the construction with an
// exception, so no device host exists without its driver.
DeviceHost::DeviceHost (std::unique_ptr<usb::Bus> simulatedBus) : bus (std::move (simulatedBus)), host (*bus)
{
    if (const auto status = host.loadDriver (DriverEntry); ! NT_SUCCESS (status))
        throw std::runtime_error ("the driver did not load: status " + std::to_string (status));
}

DeviceHost::~DeviceHost() = default;

// ---- units -----------------------------------------------------------------------------------

devlink::UnitInfo DeviceHost::plug (const devlink::PlugUnit& request)
{
    // Held to the end, so no unplug or open can come between the binding, the entry in the table
    // and the notifications.
    std::lock_guard pnp (pnpMutex);

    units::UnitConfig config;
    config.vendorId = request.vendorId;
    config.productId = request.productId;
    config.releaseNumber = request.releaseNumber;
    config.latency = units::LatencyReply::of (request.latencyTenthsMs);
    config.labelAnswer = labelAnswer (request.label);
    // A device host serves a session for hours: what it reports needs the ticks, not every word.
    config.streamRecord = units::StreamRecord::ticksOnly;

    auto unit = std::make_shared<Unit>();
    {
        std::lock_guard lock (mutex);
        unit->id = nextUnitId++;
    }
    unit->config = request;
    // Port 0 means that the request named none, and the unit's id takes its place: unit 3 without
    // a port is named as on port 3.
    unit->names = namesFor (unit->id, request.port != 0 ? request.port : unit->id, request.vendorId, request.productId);
    unit->model = std::make_shared<units::Unit> (std::move (config));
    // The unit must be on the bus before the driver is offered its stream interface, since binding
    // works on the attached device.
    unit->usbDevice = bus->attach (unit->model);
    const auto binding = host.plugIn (unit->usbDevice, QTAVO_STREAM_INTERFACE);
    unit->node = binding.device;
    unit->bindStatus = binding.status;
    {
        std::lock_guard lock (mutex);
        // The unit enters the table bound or not, and before any arrival is sent, so a subscriber
        // that reacts to the event finds it listed.
        plugged.emplace (unit->id, unit);
    }

    // The stream interface exists only if the driver bound the unit. The label interface does not
    // depend on that driver and arrives either way.
    if (unit->node != nullptr)
        notify (devlink::EventAction::arrival, GUID_DEVINTERFACE_SYNC_STREAM, unit->names.streamPath);
    notify (devlink::EventAction::arrival, labelInterfaceClass, unit->names.labelPath);
    return describe (*unit);
}

NTSTATUS DeviceHost::unplug (std::uint32_t unitId)
{
    std::lock_guard pnp (pnpMutex);
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard lock (mutex);
        const auto found = plugged.find (unitId);
        if (found == plugged.end())
            return STATUS_NO_SUCH_DEVICE;
        unit = found->second;
        // Out of the table first, so that no enumeration or lookup finds the unit while it is
        // being removed. The local pointer keeps it alive for the rest of this method.
        plugged.erase (found);
        unit->present = false;
    }

    if (unit->node != nullptr)
        host.surpriseRemove (*unit->node);     // detaches the unit from the bus as well
    else
        bus->detach (*unit->usbDevice);

    if (unit->node != nullptr)
        notify (devlink::EventAction::removal, GUID_DEVINTERFACE_SYNC_STREAM, unit->names.streamPath);
    notify (devlink::EventAction::removal, labelInterfaceClass, unit->names.labelPath);
    return STATUS_SUCCESS;
}

std::vector<devlink::UnitInfo> DeviceHost::units() const
{
    std::lock_guard lock (mutex);
    std::vector<devlink::UnitInfo> list;
    for (const auto& [id, unit] : plugged)
        list.push_back (describe (*unit));
    return list;
}

// An empty stream path tells the client that the driver did not bind the unit; bindStatus then
// says why.
devlink::UnitInfo DeviceHost::describe (const Unit& unit) const
{
    return { unit.id, unit.config.productId, unit.config.vendorId, unit.config.releaseNumber, unit.bindStatus, unit.config.label,
             unit.node != nullptr ? unit.names.streamPath : std::string() };
}

// Returns a share in the unit, not a reference into the table, so the caller can go on using it
// without the lock even if it is unplugged meanwhile.
std::shared_ptr<DeviceHost::Unit> DeviceHost::findUnit (std::uint32_t unitId) const
{
    std::lock_guard lock (mutex);
    const auto found = plugged.find (unitId);
    return found == plugged.end() ? nullptr : found->second;
}

NTSTATUS DeviceHost::injectFault (const devlink::InjectFault& request)
{
    const auto unit = findUnit (request.unitId);
    if (unit == nullptr)
        return STATUS_NO_SUCH_DEVICE;

    using devlink::Fault;
    switch (request.fault)
    {
        case Fault::latencyValue:
            unit->model->setLatencyReply (units::LatencyReply::of (static_cast<std::uint16_t> (request.value)));
            break;
        case Fault::latencyStall:
            unit->model->setLatencyReply (units::LatencyReply::stall());
            break;
        case Fault::latencySilence:
            unit->model->setLatencyReply (units::LatencyReply::silence());
            break;
        case Fault::lateFrames:
            // Checked before the loop, so a request that is too large queues nothing. A request
            // for 8 late frames queues eight separate faults on the stream endpoint.
            if (request.value > devlink::maxLateFrames)
                return STATUS_INVALID_PARAMETER;
            // The host controller could not send these packets in their frames.
            for (std::uint32_t i = 0; i < request.value; ++i)
                unit->usbDevice->injectFault (QTAVO_STREAM_ENDPOINT,
                                              { USBD_STATUS_ISOCH_REQUEST_FAILED, std::nullopt, USBD_STATUS_ISO_NOT_ACCESSED_LATE });
            break;
        case Fault::deadEndpoint:
            // Any value but 0 halts the endpoint and 0 releases it, so this fault can be undone
            // with the same request.
            unit->usbDevice->setEndpointHalted (QTAVO_STREAM_ENDPOINT, request.value != 0);
            break;
    }
    return STATUS_SUCCESS;
}

std::optional<devlink::UnitFollowed> DeviceHost::followed (std::uint32_t unitId, std::uint64_t firstTick) const
{
    const auto unit = findUnit (unitId);
    if (unit == nullptr)
        return std::nullopt;

    const auto& sink = unit->model->sink();
    const auto state = sink.followed();
    devlink::UnitFollowed view;
    view.running = state.running;
    view.tempo = state.tempo;
    view.numerator = state.numerator;
    view.denominator = state.denominator;
    view.bar = state.position.bar;
    view.beat = state.position.beat;
    view.tick = state.position.tick;
    view.hostCode = state.hostCode;
    view.slotsSeen = sink.wordCount();
    view.ticksSeen = sink.tickCount();
    if (const auto last = sink.ticks (view.ticksSeen - 1, 1); ! last.empty())   // none before the first tick
        view.lastTickSlot = last.front().slot;
    view.malformedWords = sink.malformedWords();
    for (const auto& seen : sink.lastMalformed())
        view.malformed.push_back ({ static_cast<std::uint64_t> (seen.slot), seen.word, static_cast<std::uint64_t> (seen.firstSlot), seen.around });
    view.packetsLost = sink.losses().packets;
    view.wordsLost = sink.losses().words;
    // The number of the first tick in the list, which may be later than the one asked for: if the
    // client asks from 0 and the sink keeps ticks from 500 on, this is 500. One answer holds at
    // most maxListEntries ticks.
    view.firstTick = std::max<std::uint64_t> (firstTick, sink.firstKeptTick());
    for (const auto& heard : sink.ticks (firstTick, devlink::maxListEntries))
        view.ticks.push_back ({ heard.slot, heard.pass, heard.intoBar, heard.frame, heard.slotInPacket });
    view.currentFrame = bus->currentFrame();
    view.soundDelayMs = unit->model->soundDelayMs();
    return view;
}

// ---- plug and play ---------------------------------------------------------------------------

std::vector<devlink::InterfaceEntry> DeviceHost::enumerate (const devlink::Guid& interfaceClass) const
{
    const auto wanted = toGuid (interfaceClass);
    std::vector<devlink::InterfaceEntry> entries;
    if (same (wanted, GUID_DEVINTERFACE_SYNC_STREAM))
    {
        // The driver's registered instances, in arrival order.
        const auto nodes = const_cast<kmdf::Host&> (host).devicesWithInterface (wanted);
        std::lock_guard lock (mutex);
        for (auto* node : nodes)
            for (const auto& [id, unit] : plugged)
                if (unit->node == node)
                    entries.push_back ({ unit->names.streamPath, unit->names.streamDevInst });
    }
    else if (same (wanted, labelInterfaceClass))
    {
        std::lock_guard lock (mutex);
        for (const auto& [id, unit] : plugged)
            entries.push_back ({ unit->names.labelPath, unit->names.labelDevInst });
    }
    return entries;
}

std::optional<std::uint32_t> DeviceHost::parentOf (std::uint32_t devInst) const
{
    // The tree has three levels: the stream and label devices of a unit share one parent, and that
    // parent hangs from rootDevInst. The stream device counts only when the driver bound it, in
    // line with enumerate.
    std::lock_guard lock (mutex);
    for (const auto& [id, unit] : plugged)
    {
        if (devInst == unit->names.parentDevInst)
            return rootDevInst;
        if ((devInst == unit->names.streamDevInst && unit->node != nullptr) || devInst == unit->names.labelDevInst)
            return unit->names.parentDevInst;
    }
    return std::nullopt;
}

DeviceHost::SubscriptionId DeviceHost::subscribe (const devlink::Guid& interfaceClass, EventSink sink)
{
    std::lock_guard lock (mutex);
    const auto id = nextSubscriptionId++;
    subscriptions.emplace (id, std::make_pair (toGuid (interfaceClass), std::move (sink)));
    return id;
}

void DeviceHost::unsubscribe (SubscriptionId id)
{
    std::lock_guard lock (mutex);
    subscriptions.erase (id);
}

void DeviceHost::notify (devlink::EventAction action, const GUID& interfaceClass, const std::string& path)
{
    const devlink::Event event { action, toBytes (interfaceClass), path };
    // The sinks run with the mutex held, which is what makes unsubscribe final. A sink must
    // therefore not wait, nor call a method of this class that takes the mutex: it would deadlock.
    std::lock_guard lock (mutex);
    for (const auto& [id, subscription] : subscriptions)
        if (same (subscription.first, interfaceClass))
            subscription.second (event);
}

// ---- files -----------------------------------------------------------------------------------

kmdf::Process& DeviceHost::processFor (pid_t client)
{
    std::lock_guard lock (mutex);
    // Sessions with the same process id share one process object, made at its first open. The
    // lookup inserts an empty entry for a new id, which is filled before the lock is released.
    auto& process = processes[client];
    if (process == nullptr)
        process = &host.createProcess ("process " + std::to_string (client));
    return *process;
}

DeviceHost::OpenResult DeviceHost::open (pid_t client, const devlink::OpenInterface& request)
{
    // Keeps the unit plugged from the lookup until the file is listed in opens; an unplug in
    // between could remove the node the driver is about to open.
    std::lock_guard pnp (pnpMutex);
    std::shared_ptr<Unit> unit;
    bool labelInterface = false;
    {
        std::lock_guard lock (mutex);
        for (const auto& [id, each] : plugged)
        {
            // The stream path matches only while the unit is bound, so opening the stream of an
            // unbound unit fails as if the name did not exist.
            if (each->node != nullptr && samePath (request.path, each->names.streamPath))
                unit = each;
            else if (samePath (request.path, each->names.labelPath))
            {
                unit = each;
                labelInterface = true;
            }
        }
    }
    if (unit == nullptr)
        return { STATUS_OBJECT_NAME_NOT_FOUND, nullptr };

    // Only files on the same interface compete: an open stream does not stop the label interface
    // from being opened. The check comes before the driver is called, so a refused open leaves
    // nothing to undo.
    for (const auto* held : unit->opens)
        if (held->labelInterface == labelInterface && ! sharingAllows (request.desiredAccess, request.shareMode, held->access, held->share))
            return { STATUS_SHARING_VIOLATION, nullptr };

    auto& process = processFor (client);
    // Stays 0 for a label file, which has no handle at the driver; close goes by labelInterface
    // and does not pass it on.
    kmdf::Host::Handle handle = 0;
    if (! labelInterface)
    {
        const auto opened = host.open (process, *unit->node, request.desiredAccess);
        if (! NT_SUCCESS (opened.status))
            return { opened.status, nullptr };
        handle = opened.handle;
    }

    auto file = std::make_unique<OpenFile> (OpenFile { unit, labelInterface, &process, handle, request.desiredAccess, request.shareMode });
    unit->opens.push_back (file.get());
    return { STATUS_SUCCESS, std::move (file) };
}

DeviceHost::ControlResult DeviceHost::ioControl (OpenFile& file, const devlink::IoControl& request)
{
    if (file.labelInterface)
        return { { STATUS_INVALID_DEVICE_REQUEST, 0, {} } };
    if (request.outputLength > devlink::maxIoBytes)
        return { { STATUS_INVALID_PARAMETER, 0, {} } };

    auto result = host.deviceIoControl (*file.process, file.handle, request.code, request.input, request.outputLength);
    ControlResult answer { { result.status, result.information, std::move (result.output) } };

    if (request.code == IOCTL_MAP_SHARED_BLOCK && NT_SUCCESS (result.status))
    {
        // The driver mapped the block into this client's process as the host keeps it; the client
        // maps the same pages at an address of its own and reports that one.
        std::uint64_t address = 0;
        // The driver's output is read here as the address of the view, and then replaced by where
        // the view lies in its backing file. The file's descriptor travels beside the answer, and
        // the session passes it to the client with the same datagram.
        const auto& output = std::get<std::vector<std::uint8_t>> (answer.answer.result);
        if (output.size() == sizeof (address))
            std::memcpy (&address, output.data(), sizeof (address));
        const auto backing = file.process->viewBacking (reinterpret_cast<const void*> (address));
        if (! backing)
            return { { STATUS_INSUFFICIENT_RESOURCES, 0, {} } };
        answer.answer.result = devlink::ViewPlacement { backing->fileOffset, backing->length, backing->offsetInView };
        answer.viewFile = backing->file;
    }
    return answer;
}

void DeviceHost::close (std::unique_ptr<OpenFile> file)
{
    std::lock_guard pnp (pnpMutex);
    // Ends the file's part in share checks before its handle is closed. The unit may have been
    // unplugged by now, so it is reached through the file and not through the table.
    std::erase (file->unit->opens, file.get());
    if (! file->labelInterface)
        host.closeHandle (*file->process, file->handle);
}

devlink::Answer DeviceHost::interfaceSettings (OpenFile& file, std::uint8_t alternateSetting) const
{
    if (! file.labelInterface)
        return { STATUS_INVALID_DEVICE_REQUEST, 0, {} };
    const auto* label = file.unit->model->description().findInterface (QTAVO_LABEL_INTERFACE);
    // The number is used as an index, so a client can count up from 0 until it gets
    // STATUS_NO_MORE_ENTRIES: with two settings, 0 and 1 are answered and 2 ends the list.
    if (label == nullptr || alternateSetting >= label->settings.size())
        return { STATUS_NO_MORE_ENTRIES, 0, {} };

    const auto& setting = label->settings[alternateSetting];
    devlink::InterfaceSettings settings { setting.interfaceNumber, setting.alternateSetting, setting.interfaceClass,
                                          setting.interfaceSubClass, setting.interfaceProtocol, {} };
    for (const auto& endpoint : setting.endpoints)
        settings.endpoints.push_back ({ endpoint.address, static_cast<std::uint8_t> (endpoint.type), endpoint.maxPacketSize, endpoint.interval });
    return { STATUS_SUCCESS, 0, std::move (settings) };
}

devlink::Answer DeviceHost::pipeTransfer (OpenFile& file, const devlink::PipeTransfer& request, const std::function<bool()>& stopWaiting)
{
    // The top bit of a USB endpoint address gives the direction: 0x81 reads from the device, 0x01
    // writes to it. A read that brings data along is refused below.
    const bool isIn = (request.pipeId & 0x80) != 0;
    if (! file.labelInterface)
        return { STATUS_INVALID_DEVICE_REQUEST, 0, {} };
    if (std::find (std::begin (labelEndpoints), std::end (labelEndpoints), request.pipeId) == std::end (labelEndpoints)
        || request.readLength > devlink::maxIoBytes || (isIn && ! request.data.empty()))
        return { STATUS_INVALID_PARAMETER, 0, {} };

    // Shared between this method and the completion, which may still be leaving its lock when this
    // method returns; its own share keeps the mutex and the condition alive until then.
    struct Transfer
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<usb::TransferResult> result;
        std::vector<std::uint8_t> buffer;     // the bus's until the completion has run
    };
    auto transfer = std::make_shared<Transfer>();
    transfer->buffer = isIn ? std::vector<std::uint8_t> (request.readLength) : request.data;

    const auto id = bus->submitBulk (*file.unit->usbDevice, request.pipeId, transfer->buffer, [transfer] (const usb::TransferResult& result) {
        std::lock_guard lock (transfer->mutex);
        transfer->result = result;
        transfer->done.notify_all();
    });

    const auto started = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds (request.timeoutMs);
    bool timedOut = false;
    std::unique_lock lock (transfer->mutex);
    while (! transfer->result)
    {
        // Wakes every 5 ms even without a completion, because neither the timeout nor a client
        // that hung up signals the condition. A timeout of 0 waits without limit.
        transfer->done.wait_for (lock, std::chrono::milliseconds (5));
        if (transfer->result)
            break;
        timedOut = request.timeoutMs != 0 && std::chrono::steady_clock::now() - started >= limit;
        if (timedOut || stopWaiting())
        {
            // The completion takes this lock, so holding it across the cancel could deadlock. The
            // wait that follows has no time limit: the bus may use the buffer until the completion
            // has run, so this method must not return earlier.
            lock.unlock();
            bus->cancel (id);
            lock.lock();
            transfer->done.wait (lock, [&transfer] { return transfer->result.has_value(); });
        }
    }

    const auto& result = *transfer->result;
    // A transfer may finish just as its time runs out, and then keeps its real result. Only one
    // that was really cancelled after the limit becomes STATUS_IO_TIMEOUT; one stopped because the
    // client hung up stays STATUS_CANCELLED.
    const auto status = timedOut && result.status == USBD_STATUS_CANCELED ? STATUS_IO_TIMEOUT : statusForTransfer (result);
    // Keeps the copy below inside the buffer. If 64 bytes were asked for and 12 came, the client
    // gets 12 and not the zeros behind them.
    const auto moved = std::min (result.bytesTransferred, transfer->buffer.size());
    devlink::Answer answer { status, moved, {} };
    if (isIn && NT_SUCCESS (status))
        answer.result = std::vector<std::uint8_t> (transfer->buffer.begin(), transfer->buffer.begin() + static_cast<std::ptrdiff_t> (moved));
    return answer;
}

} // namespace devhost
