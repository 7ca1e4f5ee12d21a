/*
 * Plays the operating system's part for a driver: loads it, starts and removes its devices, and
 * turns client opens, device controls and closes into driver callbacks. A device goes from plugIn
 * through EvtDriverDeviceAdd, prepare and D0 entry, and removal undoes this in reverse. A handle
 * leads through the file table to its file object, its opener and its device node. The Impl mutex
 * guards the device list and the file table, and is released before a driver callback runs, so
 * callbacks can call back into the host.
 */
#include "Host.h"

#include "Context.h"
#include "Objects.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace kmdf
{

using namespace detail;

// The host's record of one plugged-in device. It refers to the framework device without owning it,
// so removal deletes that object first and then drops the node.
class DeviceNode
{
public:
    DeviceNode (Device& wdfDevice, std::shared_ptr<usb::Device> usbDevice) : device (wdfDevice), usb (std::move (usbDevice)) {}

    Device& device;
    std::shared_ptr<usb::Device> usb;
    // True from a successful D0 entry until the device leaves D0. Repeated power requests
    // therefore run no second entry or exit, and a device that never started gets no D0 exit when
    // removed.
    std::atomic<bool> working = false;
    // Set when teardown is done. New opens are refused from then on, but the node stays while
    // handles are open on it.
    std::atomic<bool> removed = false;
};

class Host::Impl
{
public:
    struct OpenFile
    {
        FileObject* file;
        Process* opener;
        DeviceNode* node;
        bool cleanedUp = false;
        // While this is above zero, close() keeps the entry in the table, so deviceIoControl can
        // use its pointer without the lock.
        int requestsUnderWay = 0;
    };

    explicit Impl (usb::Bus& hostBus) : bus (hostBus), poolAtStart (livePoolAllocations()) {}

    usb::Bus& bus;
    // Baseline for the leak check, so allocations made before this host existed aren't blamed on
    // it.
    const std::size_t poolAtStart;
    Driver* driver = nullptr;
    DRIVER_OBJECT driverObject {};
    std::vector<std::unique_ptr<Process>> processes;

    std::mutex mutex;
    std::condition_variable fileIdle;
    std::vector<std::unique_ptr<DeviceNode>> devices;
    std::map<Handle, OpenFile> files;
    Handle nextHandle = 1;

    /** Waits until the request is completed and no driver callback holds it, then frees it. */
    static std::pair<NTSTATUS, ULONG_PTR> finish (Request& request)
    {
        std::pair<NTSTATUS, ULONG_PTR> outcome;
        {
            std::unique_lock lock (request.mutex);
            // Completion alone isn't enough: a driver can complete a request inside a callback
            // that goes on using it.
            request.completedSignal.wait (lock, [&request] { return request.completed && request.callbacksRunning == 0; });
            outcome = { request.status, request.information };
        }
        // The request object still exists here. Callers delete it, deviceIoControl only after
        // copying the output from its system buffer.
        return outcome;
    }

    // Drains the queue before EvtDeviceD0Exit, so that requests the driver already has can finish
    // while the device is still in D0. The device counts as out of D0 even if the callback fails;
    // its status is only passed on.
    NTSTATUS leaveWorkingState (DeviceNode& node, WDF_POWER_DEVICE_STATE target)
    {
        if (! node.working)
            return STATUS_SUCCESS;
        if (node.device.defaultQueue != nullptr)
            node.device.defaultQueue->stopAndDrain();
        {
            std::lock_guard lock (node.device.powerMutex);
            node.device.inWorkingState = false;
        }
        node.working = false;
        const auto exit = node.device.pnpPower.EvtDeviceD0Exit;
        return exit == nullptr ? STATUS_SUCCESS : exit (node.device.handle<WDFDEVICE>(), target);
    }

    NTSTATUS enterWorkingState (DeviceNode& node, WDF_POWER_DEVICE_STATE previous)
    {
        if (node.working)
            return STATUS_SUCCESS;
        const auto entry = node.device.pnpPower.EvtDeviceD0Entry;
        const auto status = entry == nullptr ? STATUS_SUCCESS : entry (node.device.handle<WDFDEVICE>(), previous);
        // After a failed entry the flags stay false and the queue isn't resumed, so no queued
        // request is released to a device that didn't power up.
        if (! NT_SUCCESS (status))
            return status;
        {
            std::lock_guard lock (node.device.powerMutex);
            node.device.inWorkingState = true;
        }
        node.working = true;
        // Last, because resumed requests may reach the driver at once and must find the device in
        // its working state.
        if (node.device.defaultQueue != nullptr)
            node.device.defaultQueue->resume();
        return STATUS_SUCCESS;
    }

    void releaseHardware (DeviceNode& node)
    {
        if (const auto release = node.device.pnpPower.EvtDeviceReleaseHardware)
            release (node.device.handle<WDFDEVICE>(), nullptr);
    }

    /** Removes a device whose removal is due once no handle is open on it. */
    void removeIfUnused (DeviceNode& node)
    {
        {
            std::lock_guard lock (mutex);
            if (! node.removed || std::any_of (files.begin(), files.end(), [&node] (const auto& open) { return open.second.node == &node; }))
                return;
        }
        // Deleted without holding the mutex. The erase below destroys the node, so the caller's
        // reference to it is dead on return.
        deleteObject (&node.device);
        std::lock_guard lock (mutex);
        std::erase_if (devices, [&node] (const auto& each) { return each.get() == &node; });
    }

    // Tears the device down once; a later call only retries the final deletion, which open handles
    // may have held up.
    void removeDevice (DeviceNode& node)
    {
        if (node.removed)
            return removeIfUnused (node);
        leaveWorkingState (node, WdfPowerDeviceD3Final);
        releaseHardware (node);
        if (node.device.defaultQueue != nullptr)
            node.device.defaultQueue->purge();
        // Set after the teardown: a handle closed in the meantime finds it false and leaves the
        // deletion to this call.
        node.removed = true;
        removeIfUnused (node);
    }

    OpenFile* findFile (Handle handle)
    {
        const auto found = files.find (handle);
        return found == files.end() ? nullptr : &found->second;
    }
};

Host::Host (usb::Bus& bus) : impl (std::make_unique<Impl> (bus)) {}

Host::~Host()
{
    // Copied because closeHandle takes the same mutex and erases from the table while this list is
    // walked.
    std::vector<std::pair<Handle, Process*>> open;
    {
        std::lock_guard lock (impl->mutex);
        for (const auto& [handle, file] : impl->files)
            open.emplace_back (handle, file.opener);
    }
    for (const auto& [handle, opener] : open)
        closeHandle (*opener, handle);

    // Ends only because the handles are closed by now; a node with an open handle would stay at
    // the front of the list forever.
    while (! impl->devices.empty())
        impl->removeDevice (*impl->devices.front());

    if (impl->driver != nullptr)
        deleteObject (impl->driver);
    // The leak checks follow once files, devices and driver are gone and the bus has settled, so
    // legitimate holders have had their chance to let go.
    impl->bus.settle();

    for (const auto& process : impl->processes)
    {
        if (process->viewCount() > 0)
            reportViolation (Rule::viewLeaked, process->name());
        if (process->references() > 0)
            reportViolation (Rule::processReferenceLeaked, process->name());
    }
    // With 3 allocations live at the start and 5 now, 2 are reported.
    if (livePoolAllocations() > impl->poolAtStart)
        reportViolation (Rule::poolLeaked, std::to_string (livePoolAllocations() - impl->poolAtStart) + " allocation(s)");
    // Injected failures outlive a host, so unused ones would otherwise hit the next test.
    clearInjectedFailures();
}

usb::Bus& Host::bus() const noexcept { return impl->bus; }

NTSTATUS Host::loadDriver (PDRIVER_INITIALIZE driverEntry)
{
    static WCHAR registryPath[] = { 'Q', 'T', 'a', 'v', 'o', 0 };
    UNICODE_STRING path { static_cast<USHORT> (sizeof (registryPath) - sizeof (WCHAR)), sizeof (registryPath), registryPath };
    const auto status = driverEntry (&impl->driverObject, &path);
    // The Driver is read back from the driver object. A failing entry routine may have created one
    // already, which is then deleted here.
    if (NT_SUCCESS (status))
        impl->driver = static_cast<Driver*> (impl->driverObject.DriverExtension);
    else if (impl->driverObject.DriverExtension != nullptr)
        deleteObject (static_cast<Driver*> (impl->driverObject.DriverExtension));
    return status;
}

Host::Binding Host::plugIn (std::shared_ptr<usb::Device> usbDevice, std::uint8_t interfaceNumber)
{
    if (impl->driver == nullptr)
        return { STATUS_INVALID_DEVICE_STATE, nullptr };

    // The composite parent configures the device before its functions' drivers load.
    if (usbDevice->configuration() == 0)
        if (const auto configured = impl->bus.setConfiguration (*usbDevice, usbDevice->description().configurationValue); USBD_ERROR (configured))
            return { statusForUsbd (configured), nullptr };

    // Lives on this stack frame, so the driver can use it only during EvtDriverDeviceAdd.
    WDFDEVICE_INIT init { *this, usbDevice, interfaceNumber, {}, {}, {}, nullptr, nullptr };
    PWDFDEVICE_INIT initPointer = &init;
    auto status = impl->driver->config.EvtDriverDeviceAdd (impl->driver->handle<WDFDRIVER>(), initPointer);
    // Success without a created device counts as failure too, reported as
    // STATUS_INVALID_DEVICE_STATE. A device created before the callback failed is deleted.
    if (! NT_SUCCESS (status) || init.created == nullptr)
    {
        if (init.created != nullptr)
            deleteObject (init.created);
        return { NT_SUCCESS (status) ? STATUS_INVALID_DEVICE_STATE : status, nullptr };
    }

    DeviceNode* node;
    {
        std::lock_guard lock (impl->mutex);
        // Listed before it starts, so that a failed start can go through the ordinary removal.
        impl->devices.push_back (std::make_unique<DeviceNode> (*init.created, usbDevice));
        node = impl->devices.back().get();
    }

    const auto prepare = node->device.pnpPower.EvtDevicePrepareHardware;
    status = prepare == nullptr ? STATUS_SUCCESS : prepare (node->device.handle<WDFDEVICE>(), nullptr, nullptr);
    if (NT_SUCCESS (status))
        status = impl->enterWorkingState (*node, WdfPowerDeviceD3Final);
    if (! NT_SUCCESS (status))
    {
        // A device that fails to start has its hardware released and is removed.
        impl->removeDevice (*node);
        return { status, nullptr };
    }
    return { status, node };
}

// The pointers stay owned by the host and are valid until their device is removed.
std::vector<DeviceNode*> Host::devicesWithInterface (const GUID& interfaceClass) const
{
    std::lock_guard lock (impl->mutex);
    std::vector<DeviceNode*> matching;
    for (const auto& node : impl->devices)
        if (! node->removed)
            for (const auto& registered : node->device.interfaces)
                if (IsEqualGUID (&registered, &interfaceClass))
                    matching.push_back (node.get());
    return matching;
}

WDFDEVICE Host::frameworkDevice (DeviceNode& device)
{
    return device.device.handle<WDFDEVICE>();
}

// Any state other than D0 means leaving the working state, with that state passed to the exit
// callback. Asking for the state the device is already in succeeds without callbacks.
NTSTATUS Host::setPowerState (DeviceNode& device, WDF_POWER_DEVICE_STATE state)
{
    if (device.removed)
        return STATUS_NO_SUCH_DEVICE;
    return state == WdfPowerDeviceD0 ? impl->enterWorkingState (device, WdfPowerDeviceD3)
                                     : impl->leaveWorkingState (device, state);
}

void Host::surpriseRemove (DeviceNode& device)
{
    // Detached first, so the driver's exit and release callbacks already run with the device gone
    // from the bus.
    impl->bus.detach (*device.usb);
    impl->removeDevice (device);
}

Process& Host::createProcess (std::string name)
{
    std::lock_guard lock (impl->mutex);
    impl->processes.push_back (std::make_unique<Process> (std::move (name)));
    return *impl->processes.back();
}

Host::OpenResult Host::open (Process& caller, DeviceNode& node, ACCESS_MASK desiredAccess)
{
    if (node.removed)
        return { STATUS_NO_SUCH_DEVICE, 0 };

    auto& device = node.device;
    auto* file = new FileObject (device, device.fileAttributes ? &*device.fileAttributes : nullptr);
    NTSTATUS status = STATUS_SUCCESS;

    // Without a create callback the open succeeds right away.
    if (const auto create = device.fileConfig.EvtDeviceFileCreate)
    {
        auto* request = new Request (Request::Origin::client, nullptr, nullptr);
        request->file = file;
        request->securityContext.DesiredAccess = desiredAccess;
        WDF_REQUEST_PARAMETERS_INIT (&request->parameters);
        request->parameters.Type = WdfRequestTypeCreate;
        request->parameters.Parameters.Create.SecurityContext = &request->securityContext;

        // The create callback must see the client as the current process. The scope also covers
        // the wait for a driver that completes the request later.
        ProcessScope inCaller (caller);
        runWithRequest (*request, [&] { create (device.handle<WDFDEVICE>(), request->handle<WDFREQUEST>(), file->handle<WDFFILEOBJECT>()); });
        status = Impl::finish (*request).first;
        deleteObject (request);
    }

    if (! NT_SUCCESS (status))
    {
        // A refused open gets neither cleanup nor close callbacks, as it never had a handle.
        deleteObject (file);
        return { status, 0 };
    }

    std::lock_guard lock (impl->mutex);
    // Handles count up from 1, which leaves 0 for failed opens.
    const auto handle = impl->nextHandle++;
    impl->files.emplace (handle, Impl::OpenFile { file, &caller, &node });
    return { status, handle };
}

IoResult Host::deviceIoControl (Process& caller, Handle handle, ULONG ioControlCode, std::span<const std::uint8_t> input,
                                std::size_t outputLength, KPROCESSOR_MODE requestorMode)
{
    Impl::OpenFile* open;
    {
        std::lock_guard lock (impl->mutex);
        open = impl->findFile (handle);
        if (open == nullptr)
            return { STATUS_INVALID_HANDLE, 0, {} };
        // Counted under the same lock as the lookup, so close() can't erase the entry in between.
        ++open->requestsUnderWay;
    }

    auto& device = open->node->device;
    auto* request = new Request (Request::Origin::client, nullptr, nullptr);
    request->file = open->file;
    request->requestorMode = requestorMode;
    WDF_REQUEST_PARAMETERS_INIT (&request->parameters);
    request->parameters.Type = WdfRequestTypeDeviceControl;
    request->parameters.Parameters.DeviceIoControl.IoControlCode = ioControlCode;
    request->parameters.Parameters.DeviceIoControl.InputBufferLength = input.size();
    request->parameters.Parameters.DeviceIoControl.OutputBufferLength = outputLength;
    // Buffered I/O: one system buffer carries the input in and the output back.
    request->systemBuffer.assign (std::max (input.size(), outputLength), 0);
    // The buffer has the larger of the two sizes: 8 bytes in and 20 out give 20 bytes, the last 12
    // zero.
    std::copy (input.begin(), input.end(), request->systemBuffer.begin());

    {
        ProcessScope inCaller (caller);
        // The driver's callback, if set, replaces the queue and has to pass the request on or
        // complete it. If the queue refuses a request, it is completed here, since finish() would
        // otherwise wait forever.
        if (device.inCallerContext != nullptr)
            runWithRequest (*request, [&] { device.inCallerContext (device.handle<WDFDEVICE>(), request->handle<WDFREQUEST>()); });
        else if (const auto status = device.defaultQueue == nullptr ? STATUS_INVALID_DEVICE_REQUEST : device.defaultQueue->present (*request);
                 ! NT_SUCCESS (status))
            completeClientRequest (*request, status, 0, "I/O manager");
    }

    const auto [status, information] = Impl::finish (*request);
    // The status and count go back as the driver set them, but the copied output is capped: a
    // count of 32 with room for 20 copies 20 bytes.
    IoResult result { status, information, {} };
    result.output.assign (request->systemBuffer.begin(), request->systemBuffer.begin() + static_cast<std::ptrdiff_t> (std::min (information, outputLength)));
    deleteObject (request);

    {
        // Lowered only after the request is deleted, because close() deletes the file object once
        // this reaches zero.
        std::lock_guard lock (impl->mutex);
        --open->requestsUnderWay;
    }
    impl->fileIdle.notify_all();
    return result;
}

void Host::cleanup (Process& caller, Handle handle)
{
    FileObject* file;
    {
        std::lock_guard lock (impl->mutex);
        auto* open = impl->findFile (handle);
        if (open == nullptr || open->cleanedUp)
            return;
        // Marked under the lock before the callback runs, so a second cleanup of the handle
        // returns without calling the driver again.
        open->cleanedUp = true;
        file = open->file;
    }
    if (const auto cleanup = file->device.fileConfig.EvtFileCleanup)
    {
        ProcessScope inCaller (caller);
        cleanup (file->handle<WDFFILEOBJECT>());
    }
}

void Host::close (Handle handle)
{
    FileObject* file;
    DeviceNode* node;
    {
        std::unique_lock lock (impl->mutex);
        auto* open = impl->findFile (handle);
        if (open == nullptr)
            return;
        // Close follows cleanup and the end of every request of the handle.
        if (! open->cleanedUp)
        {
            // cleanup() locks this mutex itself, and a std::mutex can't be locked twice by one
            // thread.
            lock.unlock();
            cleanup (Process::system(), handle);
            lock.lock();
        }
        impl->fileIdle.wait (lock, [open] { return open->requestsUnderWay == 0; });
        file = open->file;
        node = open->node;
        impl->files.erase (handle);
    }
    // Runs in whatever process the thread is in, unlike cleanup, which is put in the caller's.
    if (const auto close = file->device.fileConfig.EvtFileClose)
        close (file->handle<WDFFILEOBJECT>());
    // The file object is a child of the device, so it goes before the device, which the next call
    // may delete if this was its last handle.
    deleteObject (file);
    impl->removeIfUnused (*node);
}

void Host::closeHandle (Process& caller, Handle handle)
{
    cleanup (caller, handle);
    close (handle);
}

} // namespace kmdf
