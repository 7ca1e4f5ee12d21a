/*
 * Carries formatted requests to the USB bus and turns transfer results into request completions.
 * send() checks and marks a request, submit() starts the transfer, and the bus later calls
 * complete(), which records the result and wakes the sender or runs the completion routine. The
 * outstanding map holds transfers that can be cancelled, while the unfinished count also covers
 * completions still running; stop() and the destructor wait on that count. Where locks nest, the
 * target's mutex comes first, then the request's, then the timer's.
 */
#include "Objects.h"

#include <cstring>

using namespace kmdf::detail;
using kmdf::reportViolation;
using kmdf::Rule;

namespace kmdf::detail
{

// Codes not listed become STATUS_UNSUCCESSFUL; for a transfer, the exact code remains readable in
// the USB completion parameters.
NTSTATUS statusForUsbd (USBD_STATUS status)
{
    switch (status)
    {
        case USBD_STATUS_SUCCESS:                return STATUS_SUCCESS;
        case USBD_STATUS_CANCELED:               return STATUS_CANCELLED;
        case USBD_STATUS_DEVICE_GONE:            return STATUS_NO_SUCH_DEVICE;
        case USBD_STATUS_INSUFFICIENT_RESOURCES: return STATUS_INSUFFICIENT_RESOURCES;
        case USBD_STATUS_INVALID_PARAMETER:      return STATUS_INVALID_PARAMETER;
        case USBD_STATUS_NOT_SUPPORTED:          return STATUS_NOT_SUPPORTED;
        default:                                 return STATUS_UNSUCCESSFUL;
    }
}

IoTarget::IoTarget (Object* parentObject, const WDF_OBJECT_ATTRIBUTES* attributes, UsbDevice& device)
    : Object (parentObject, attributes), owner (device)
{
}

IoTarget::~IoTarget()
{
    // A completion that has handed its request back may still be on its way out of this target.
    std::unique_lock lock (mutex);
    idle.wait (lock, [this] { return unfinished == 0; });
}

// False means that nothing was submitted and no completion routine will run for this call. True
// says only that the request was accepted; whether the transfer worked shows in the request's
// status.
bool IoTarget::send (Request& request, const WDF_REQUEST_SEND_OPTIONS* options)
{
    const ULONG flags = options == nullptr ? 0 : options->Flags;
    const bool synchronous = (flags & WDF_REQUEST_SEND_OPTION_SYNCHRONOUS) != 0;
    if (synchronous)
        checkMayWait ("WdfRequestSend (synchronous)");

    {
        std::lock_guard requestLock (request.mutex);
        if (request.inFlight)
        {
            reportViolation (Rule::requestSentWhilePending, "WdfRequestSend");
            return false;
        }
        // Control requests go to the device's own target, URB requests only to the pipe they were
        // formatted for.
        const bool formattedForThis = (request.format.type == Request::Format::Type::control && this == &owner)
                                      || (request.format.type == Request::Format::Type::urb && this == request.format.pipe);
        if (! formattedForThis)
        {
            request.status = STATUS_INVALID_DEVICE_REQUEST;
            return false;
        }
    }

    {
        std::lock_guard lock (mutex);
        // Checked under the same lock that covers the count below, so stop() either makes this
        // send fail or waits for it.
        if (state != WdfIoTargetStarted && (flags & WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE) == 0)
        {
            std::lock_guard requestLock (request.mutex);
            request.status = STATUS_INVALID_DEVICE_STATE;
            return false;
        }

        std::shared_ptr<Request::SendTimer> timer;
        {
            std::lock_guard requestLock (request.mutex);
            // Clears what an earlier send left behind; a stale completed flag would let a
            // synchronous sender return before its transfer ended.
            request.inFlight = true;
            request.waitedFor = synchronous;
            request.completed = false;
            request.timer.reset();
            request.timeoutAlarm.reset();
            if ((flags & WDF_REQUEST_SEND_OPTION_TIMEOUT) != 0 && options->Timeout < 0)
            {
                // The time runs from the send, in the bus's frames (1 ms each).
                timer = request.timer = std::make_shared<Request::SendTimer>();
                // A negative timeout is relative, in units of 100 ns, so 10000 make one frame.
                // Rounding up keeps the wait from being cut short: -15000, or 1.5 ms, gives 24999
                // / 10000 = 2 frames.
                const auto frames = static_cast<std::uint32_t> ((-options->Timeout + 9999) / 10000);
                // The alarm shares ownership of the timer and doesn't refer to the request, so it
                // can still fire harmlessly after the request is deleted.
                request.timeoutAlarm = owner.bus.scheduleAfter (frames, [&bus = owner.bus, timer] {
                    std::optional<usb::TransferId> transfer;
                    {
                        std::lock_guard timerLock (timer->mutex);
                        timer->expired = true;
                        transfer = timer->transfer;
                    }
                    if (transfer.has_value())
                        bus.cancel (*transfer);
                });
            }
        }
        ++unfinished;
        const auto transfer = submit (request);
        if (! transfer.has_value())
            return true;
        // The mutex is held from the submission to this insertion. A completion on another thread
        // has to wait for it before erasing, so it can't erase too early and leave a stale entry.
        outstanding.emplace (&request, *transfer);

        if (timer != nullptr)
        {
            // The alarm may fire before the transfer id is stored. It then finds nothing to cancel
            // and only sets the flag, which leaves the cancelling to the sender.
            bool expired;
            {
                std::lock_guard timerLock (timer->mutex);
                timer->transfer = transfer;
                expired = timer->expired;
            }
            if (expired)
                owner.bus.cancel (*transfer);
        }
    }

    if (synchronous)
    {
        std::unique_lock requestLock (request.mutex);
        request.completedSignal.wait (requestLock, [&request] { return request.completed; });
    }
    return true;
}

// Called with the target's mutex held, on a request whose format send() has checked.
std::optional<usb::TransferId> IoTarget::submit (Request& request)
{
    auto& bus = owner.bus;
    auto& device = *owner.device.usb;
    // Refers to the request directly, so the request must stay alive until its completion has run.
    auto done = [this, &request] (const usb::TransferResult& result) { complete (request, result); };
    auto& format = request.format;
    auto* memory = static_cast<std::uint8_t*> (format.memory->buffer()) + format.offset;

    if (format.type == Request::Format::Type::control)
        return bus.submitControl (device, format.setup, { memory, format.length }, std::move (done));

    auto& urb = *reinterpret_cast<PURB> (memory);
    auto& isoch = urb.UrbIsochronousTransfer;
    // Accepts only an isochronous URB for this very pipe whose whole packet array fits in its
    // memory. Both flags must be clear, meaning an OUT transfer with an explicit start frame.
    const bool valid = urb.UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER
                       && isoch.PipeHandle == reinterpret_cast<USBD_PIPE_HANDLE> (format.pipe)
                       && isoch.NumberOfPackets >= 1
                       && format.offset + GET_ISO_URB_SIZE (isoch.NumberOfPackets) <= format.memory->size()
                       && isoch.TransferBuffer != nullptr
                       && (isoch.TransferFlags & (USBD_TRANSFER_DIRECTION_IN | USBD_START_ISO_TRANSFER_ASAP)) == 0;
    if (! valid)
    {
        usb::TransferResult invalid;
        invalid.status = USBD_STATUS_INVALID_PARAMETER;
        // Handed to the completion thread because complete() locks the mutex that send() holds
        // right now; a direct call would deadlock.
        bus.runOnCompletionThread ([done = std::move (done), invalid] { done (invalid); });
        return std::nullopt;
    }

    std::vector<std::uint32_t> offsets;
    for (ULONG i = 0; i < isoch.NumberOfPackets; ++i)
        offsets.push_back (isoch.IsoPacket[i].Offset);
    return bus.submitIsochOut (device, format.pipe->endpoint.address, isoch.StartFrame,
                               { static_cast<const std::uint8_t*> (isoch.TransferBuffer), isoch.TransferBufferLength },
                               std::move (offsets), std::move (done));
}

void IoTarget::complete (Request& request, const usb::TransferResult& result)
{
    std::optional<usb::Bus::AlarmId> alarm;
    {
        std::lock_guard lock (mutex);
        outstanding.erase (&request);
    }
    {
        std::lock_guard requestLock (request.mutex);
        // Copied out so that the alarm is cancelled without the request's lock held.
        alarm = request.timeoutAlarm;
    }
    if (alarm.has_value())
        owner.bus.cancelAlarm (*alarm);

    PFN_WDF_REQUEST_COMPLETION_ROUTINE routine = nullptr;
    WDFCONTEXT context = nullptr;
    bool synchronous = false;
    WDF_REQUEST_COMPLETION_PARAMS params;
    {
        std::lock_guard requestLock (request.mutex);
        auto& format = request.format;
        // A status given by the bus takes precedence over the one mapped from the USB code.
        auto status = result.requestStatus.value_or (statusForUsbd (result.status));
        // A cancelled transfer counts as timed out only if its timer expired. One that finished in
        // spite of the expiry keeps its own result.
        if (result.status == USBD_STATUS_CANCELED && request.timer != nullptr)
        {
            std::lock_guard timerLock (request.timer->mutex);
            if (request.timer->expired)
                status = STATUS_IO_TIMEOUT;
        }

        if (format.type == Request::Format::Type::urb)
        {
            auto& isoch = reinterpret_cast<PURB> (static_cast<std::uint8_t*> (format.memory->buffer()) + format.offset)->UrbIsochronousTransfer;
            isoch.Hdr.Status = result.status;
            isoch.ErrorCount = result.errorCount;
            // Bounded by both counts, so neither the URB's packet array nor the result list is
            // overrun.
            for (ULONG i = 0; i < isoch.NumberOfPackets && i < result.packetStatus.size(); ++i)
                isoch.IsoPacket[i].Status = result.packetStatus[i];
        }

        WDF_REQUEST_COMPLETION_PARAMS_INIT (&request.completionParams);
        request.completionParams.Type = WdfRequestTypeUsb;
        request.completionParams.IoStatus.Status = status;
        request.completionParams.IoStatus.Information = result.bytesTransferred;
        // Points into the request itself, so the copy given to the completion routine is valid
        // only while the request exists.
        request.completionParams.Parameters.Usb.Completion = &request.usbCompletionParams;
        request.usbCompletionParams = {};
        request.usbCompletionParams.UsbdStatus = result.status;
        if (format.type == Request::Format::Type::control)
        {
            request.usbCompletionParams.Type = WdfUsbRequestTypeDeviceControlTransfer;
            request.usbCompletionParams.Parameters.DeviceControlTransfer.Buffer = format.memory->handle<WDFMEMORY>();
            request.usbCompletionParams.Parameters.DeviceControlTransfer.Length = result.bytesTransferred;
            request.usbCompletionParams.Parameters.DeviceControlTransfer.Offset = format.offset;
        }
        else
        {
            request.usbCompletionParams.Type = WdfUsbRequestTypePipeUrb;
            request.usbCompletionParams.Parameters.PipeUrb.Buffer = format.memory->handle<WDFMEMORY>();
        }

        request.status = status;
        request.inFlight = false;
        request.completed = true;
        // Copied while locked, because a synchronous sender may delete the request as soon as the
        // lock is released.
        synchronous = request.waitedFor;
        routine = request.completionRoutine;
        context = request.completionContext;
        params = request.completionParams;
        // Under the lock: once the waiting sender sees the completion it may delete the request.
        if (synchronous)
            request.completedSignal.notify_all();
    }

    // Synchronous sends skip the routine, as the waiting sender picks up the result itself. No
    // lock is held during the call, so the routine can send the request again.
    if (! synchronous && routine != nullptr)
    {
        DispatchLevelScope dispatchLevel;
        routine (request.handle<WDFREQUEST>(), handle<WDFIOTARGET>(), &params, context);
    }

    // Lowered only after the routine returns, so stop() and the destructor wait for running
    // routines as well as for transfers.
    std::lock_guard lock (mutex);
    --unfinished;
    idle.notify_all();   // under the lock: a waiter may delete this target next
}

// Refuses new sends, apart from those that ignore the target state, and then deals with the sent
// ones: cancel and wait, just wait, or leave them pending and return at once.
void IoTarget::stop (WDF_IO_TARGET_SENT_IO_ACTION action)
{
    std::vector<usb::TransferId> toCancel;
    {
        std::lock_guard lock (mutex);
        state = WdfIoTargetStopped;
        if (action == WdfIoTargetCancelSentIo)
            for (const auto& [request, transfer] : outstanding)
                toCancel.push_back (transfer);
    }
    if (action == WdfIoTargetLeaveSentIoPending)
        return;

    checkMayWait ("WdfIoTargetStop");
    // Cancelled from a copy, after unlocking, because completions need the mutex to take their
    // entries out of the map.
    for (const auto transfer : toCancel)
        owner.bus.cancel (transfer);

    std::unique_lock lock (mutex);
    // A completion routine that waited here would wait for itself, since it is still counted as
    // unfinished.
    idle.wait (lock, [this] { return unfinished == 0; });
}

WDF_IO_TARGET_STATE IoTarget::currentState()
{
    std::lock_guard lock (mutex);
    return state;
}

// Only lets sends through again; requests left pending by stop() carry on unaffected.
void IoTarget::start()
{
    std::lock_guard lock (mutex);
    state = WdfIoTargetStarted;
}

} // namespace kmdf::detail

extern "C" {

WDF_IO_TARGET_STATE WdfIoTargetGetState (WDFIOTARGET handle)
{
    auto* target = lookupAs<IoTarget> (handle, "WdfIoTargetGetState");
    // A handle that doesn't resolve to a target gives the undefined state, as this call has no
    // status to return.
    return target == nullptr ? WdfIoTargetStateUndefined : target->currentState();
}

NTSTATUS WdfIoTargetStart (WDFIOTARGET handle)
{
    auto* target = lookupAs<IoTarget> (handle, "WdfIoTargetStart");
    if (target == nullptr)
        return STATUS_INVALID_HANDLE;
    target->start();
    return STATUS_SUCCESS;
}

void WdfIoTargetStop (WDFIOTARGET handle, WDF_IO_TARGET_SENT_IO_ACTION action)
{
    if (auto* target = lookupAs<IoTarget> (handle, "WdfIoTargetStop"))
        target->stop (action);
}

} // extern "C"
