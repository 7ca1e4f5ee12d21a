/*
 * Accepts client requests for a device and passes them to the driver's device-control handler, or
 * keeps them back while the queue is stopped. present decides under the queue mutex whether a
 * request is refused, held or presented; a completed request comes back through
 * presentedRequestCompleted, and that is what stopAndDrain waits for. The mutex guards both
 * containers and the stopped and purged flags, and it is released before a driver callback or a
 * completion runs.
 */
#include "Objects.h"

using namespace kmdf::detail;

namespace kmdf::detail
{

Queue::Queue (Device& owner, const WDF_IO_QUEUE_CONFIG& queueConfig, const WDF_OBJECT_ATTRIBUTES* attributes)
    : Object (&owner, attributes), device (owner), config (queueConfig)
{
    // A power-managed queue starts holding requests until the device enters its working state.
    stopped = powerManaged() && ! device.inWorkingState;
}

NTSTATUS Queue::present (Request& request)
{
    {
        std::lock_guard lock (mutex);
        if (purged)
            return STATUS_NO_SUCH_DEVICE;
        if (stopped)
        {
            held.push_back (&request);
            return STATUS_SUCCESS;
        }
        // Recorded before the handler runs, because the handler may complete the request at once,
        // and completeClientRequest needs presentedBy to find the queue it must be removed from.
        presented.insert (&request);
        request.presentedBy = this;
    }
    dispatch (request);
    return STATUS_SUCCESS;
}

void Queue::dispatch (Request& request)
{
    runWithRequest (request, [this, &request] {
        const auto& io = request.parameters.Parameters.DeviceIoControl;
        if (config.EvtIoDeviceControl != nullptr && request.parameters.Type == WdfRequestTypeDeviceControl)
            config.EvtIoDeviceControl (handle<WDFQUEUE>(), request.handle<WDFREQUEST>(), io.OutputBufferLength,
                                       io.InputBufferLength, io.IoControlCode);
        else
            completeClientRequest (request, STATUS_INVALID_DEVICE_REQUEST, 0, "queue without a handler");
    });
}

void Queue::presentedRequestCompleted (Request& request)
{
    {
        std::lock_guard lock (mutex);
        presented.erase (&request);
    }
    drained.notify_all();
}

void Queue::releaseHeld()
{
    // Taken out of held first, because present locks the same mutex. A request that finds the
    // queue stopped again simply goes back into held.
    std::deque<Request*> waiting;
    {
        std::lock_guard lock (mutex);
        waiting.swap (held);
    }
    for (auto* request : waiting)
        present (*request);
}

void Queue::stopAndDrain()
{
    if (! powerManaged())
        return;

    // The callbacks work from a copy: the driver may complete a request inside EvtIoStop, which
    // erases it from presented and needs the mutex.
    std::vector<Request*> owned;
    {
        std::lock_guard lock (mutex);
        stopped = true;
        owned.assign (presented.begin(), presented.end());
    }
    if (config.EvtIoStop != nullptr)
        for (auto* request : owned)
            config.EvtIoStop (handle<WDFQUEUE>(), request->handle<WDFREQUEST>(), WdfRequestStopActionSuspend);

    std::unique_lock lock (mutex);
    // Returning from EvtIoStop is not enough. The wait ends when the last presented request has
    // been completed.
    drained.wait (lock, [this] { return presented.empty(); });
}

void Queue::resume()
{
    {
        std::lock_guard lock (mutex);
        stopped = false;
    }
    releaseHeld();
}

void Queue::purge()
{
    std::deque<Request*> waiting;
    {
        std::lock_guard lock (mutex);
        // Set in the same locked step that empties held, so a later present is refused and cannot
        // add a request that this purge would miss.
        purged = true;
        waiting.swap (held);
    }
    for (auto* request : waiting)
        completeClientRequest (*request, STATUS_CANCELLED, 0, "queue purge");
}

} // namespace kmdf::detail

extern "C" {

NTSTATUS WdfIoQueueCreate (WDFDEVICE deviceHandle, PWDF_IO_QUEUE_CONFIG config, PWDF_OBJECT_ATTRIBUTES attributes, WDFQUEUE* queue)
{
    auto* device = lookupAs<Device> (deviceHandle, "WdfIoQueueCreate");
    if (device == nullptr || config == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (! sizeMatches (config, "WdfIoQueueCreate") || ! sizeMatches (attributes, "WdfIoQueueCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    if (config->DefaultQueue && device->defaultQueue != nullptr)
        return STATUS_INVALID_DEVICE_STATE;

    auto* created = new Queue (*device, *config, attributes);
    if (config->DefaultQueue)
        device->defaultQueue = created;
    if (queue != nullptr)
        *queue = created->handle<WDFQUEUE>();
    return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice (WDFQUEUE handle)
{
    auto* queue = lookupAs<Queue> (handle, "WdfIoQueueGetDevice");
    return queue == nullptr ? nullptr : queue->device.handle<WDFDEVICE>();
}

} // extern "C"
