/*
 * Moves transfers and alarms forward one bus frame at a time. A submission either has its result
 * at once, which goes straight to the completion queue, or waits in the pending map, where
 * processFrame takes it up until it finishes, is cancelled or loses its device. The bus mutex
 * guards the frame counter, the pending transfers, the alarms and the device list; where a
 * device's mutex is needed too, it is taken second. Callbacks are gathered under the lock and run
 * later on completion threads, so they can call back into the bus.
 */
#include "Bus.h"

#include "ThreadPriority.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iostream>

namespace usb
{

// A transfer between submission and completion. The shared pointer keeps the device alive for that
// time; the spans own nothing, so the caller's buffers must last until the completion runs.
struct Bus::Pending
{
    enum class Kind { control, bulkIn, isochOut };

    Kind kind = Kind::control;
    std::shared_ptr<Device> device;
    std::uint8_t endpoint = 0;
    std::span<const std::uint8_t> outData;      // isochronous
    std::span<std::uint8_t> inData;             // bulk IN
    std::vector<std::uint32_t> packetOffsets;
    std::uint64_t firstFrame = 0;
    // Each packet's lead is measured from here, not from the transfer's first frame.
    std::uint64_t submittedInFrame = 0;
    std::size_t nextPacket = 0;
    std::optional<TransferFault> fault;
    TransferResult result;
    Completion completion;

    /** Isochronous packet i: it ends where the next one starts. */
    std::span<const std::uint8_t> packet (std::size_t i) const
    {
        // With offsets 0, 6 and 12 into 18 bytes, packet 1 is bytes 6 to 11 and packet 2, the
        // last, runs to the end of the data. Equal neighbouring offsets give an empty packet.
        const auto end = i + 1 < packetOffsets.size() ? packetOffsets[i + 1] : outData.size();
        return outData.subspan (packetOffsets[i], end - packetOffsets[i]);
    }
};

namespace
{
    // Gives every packet the transfer's status and counts it as an error, even one delivered
    // before the transfer was cut short: 3 packets give 3 entries and an error count of 3. Control
    // and bulk transfers have 0 packets.
    TransferResult failed (USBD_STATUS status, std::size_t packets = 0)
    {
        TransferResult result;
        result.status = status;
        result.packetStatus.assign (packets, status);
        result.errorCount = static_cast<std::uint32_t> (packets);
        return result;
    }

    // Serves control and bulk transfers; processFrame applies an isochronous fault packet by
    // packet instead.
    TransferResult fromFault (const TransferFault& fault)
    {
        TransferResult result;
        result.status = fault.status;
        result.requestStatus = fault.requestStatus;
        return result;
    }
}

std::unique_ptr<Bus> Bus::createVirtual (std::uint32_t firstFrame, unsigned completionThreads)
{
    return std::unique_ptr<Bus> (new Bus (std::nullopt, firstFrame, completionThreads));
}

std::unique_ptr<Bus> Bus::createRealTime (double driftPpm, std::uint32_t firstFrame, unsigned completionThreads)
{
    return std::unique_ptr<Bus> (new Bus (driftPpm, firstFrame, completionThreads));
}

Bus::Bus (std::optional<double> realTimeDriftPpm, std::uint32_t firstFrame, unsigned completionThreads)
    : frame (firstFrame), framesAtStart (firstFrame), completions (completionThreads, realTimeDriftPpm.has_value())
{
    if (realTimeDriftPpm.has_value())
    {
        // The clock must exist before the ticker starts, since runRealTime uses it unchecked.
        realTimeClock.emplace (*realTimeDriftPpm);
        ticker = std::jthread ([this] (std::stop_token stop)
        {
            if (! raiseToRealTimePriority())
                std::clog << "usb bus: no real-time priority here; frames may be late while the machine is busy" << std::endl;
            runRealTime (stop);
        });
    }
}

Bus::~Bus()
{
    // The ticker stops first, so that it runs no frame while transfers are being failed.
    // Outstanding transfers still get their completion; alarms are dropped without running.
    if (ticker.joinable())
    {
        ticker.request_stop();
        ticker.join();
    }

    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock (mutex);
        for (auto& [id, transfer] : pending)
            ready.push_back (completionCall (transfer, failed (USBD_STATUS_DEVICE_GONE, transfer.packetOffsets.size())));
        pending.clear();
        alarms.clear();
    }
    post (ready);
    // Queued work may still use this bus, so it has to finish before the members go. Destroying
    // the bus from a completion would therefore wait for itself.
    completions.waitIdle();
}

std::uint32_t Bus::currentFrame() const
{
    std::lock_guard lock (mutex);
    // Absolute frame 0x100000002 reads as 2.
    return static_cast<std::uint32_t> (frame);
}

void Bus::advanceFrames (std::uint32_t count)
{
    assert (! realTimeClock.has_value() && "advanceFrames steps virtual time only");

    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard lock (mutex);
            processFrame (ready);
        }
        post (ready);
        // The mutex is free here because completions lock it to submit their next transfer. Called
        // from a completion, this wait would never end, as the caller itself counts as running.
        completions.waitIdle();
    }
}

void Bus::settle()
{
    completions.waitIdle();
}

void Bus::runRealTime (std::stop_token stop)
{
    std::mutex sleepMutex;
    std::condition_variable_any sleeper;

    while (! stop.stop_requested())
    {
        // Read once per round: with framesAtStart 0, 5 frames elapsed and frame at 3, the loop
        // below runs frames 3 and 4. What falls due meanwhile is left to the next round.
        const auto elapsed = realTimeClock->framesElapsed();

        // More than one frame due means this thread was held up, not the driver: a host
        // controller does not stall. The frames are caught up one at a time with their
        // completions run in between, as if the whole machine had paused, so that the stall does
        // not turn into packets the driver seems to have sent late.
        for (bool behind = true; behind;)
        {
            std::vector<std::function<void()>> ready;
            {
                std::lock_guard lock (mutex);
                if (frame < framesAtStart + elapsed)
                    processFrame (ready);
                behind = frame < framesAtStart + elapsed;
            }
            post (ready);
            // The limit keeps a blocked completion from holding up the frame counter for good.
            if (behind)
                completions.waitIdleFor (catchUpPatience);
        }

        std::unique_lock lock (sleepMutex);
        // The predicate is never true, so only the next frame's time or a stop request ends the
        // sleep.
        sleeper.wait_until (lock, stop, realTimeClock->timeOfFrame (elapsed + 1), [] { return false; });
    }
}

std::shared_ptr<Device> Bus::attach (std::shared_ptr<DeviceBehavior> behavior)
{
    // Shared ownership is required: the submit methods call shared_from_this to keep the device
    // with its transfer.
    auto device = std::make_shared<Device> (std::move (behavior));
    std::lock_guard lock (mutex);
    devices.push_back (device);
    return device;
}

void Bus::detach (Device& device)
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock (mutex);
        {
            // The device's lock ends before the bus gives up its references to the device below.
            // The bus lock stays, so that no submission can slip in between the flag and the
            // sweep.
            std::lock_guard deviceLock (device.mutex);
            device.attached = false;
        }
        for (auto it = pending.begin(); it != pending.end();)
        {
            if (it->second.device.get() == &device)
            {
                ready.push_back (completionCall (it->second, failed (USBD_STATUS_DEVICE_GONE, it->second.packetOffsets.size())));
                it = pending.erase (it);
            }
            else
                ++it;
        }
        std::erase_if (devices, [&device] (const auto& attached) { return attached.get() == &device; });
    }
    post (ready);
}

USBD_STATUS Bus::setConfiguration (Device& device, std::uint8_t configurationValue)
{
    std::vector<std::function<void()>> ready;
    USBD_STATUS status = USBD_STATUS_SUCCESS;
    {
        std::lock_guard lock (mutex);
        std::lock_guard deviceLock (device.mutex);

        // A removed device leaves the prepared failures untouched. Otherwise each call uses up
        // one, in order, from the queue that selectAlternateSetting shares.
        if (! device.attached)
            status = USBD_STATUS_DEVICE_GONE;
        else if (! device.selectionFailures.empty())
        {
            status = device.selectionFailures.front();
            device.selectionFailures.pop_front();
        }
        else if (configurationValue != 0 && configurationValue != device.description().configurationValue)
            status = USBD_STATUS_STALL_PID;
        else
        {
            // Value 0 is accepted and leaves the device unconfigured, with no active settings; the
            // other accepted value starts every interface at setting index 0.
            device.configurationValue = configurationValue;
            device.activeSettings.clear();
            if (configurationValue != 0)
                for (const auto& iface : device.description().interfaces)
                    device.activeSettings[iface.number] = 0;

            for (auto it = pending.begin(); it != pending.end();)
            {
                // Transfers on endpoint 0 survive, since control works in any configuration. The
                // rest are cancelled even when the same value is selected again.
                if (it->second.device.get() == &device && it->second.endpoint != 0)
                {
                    ready.push_back (completionCall (it->second, failed (USBD_STATUS_CANCELED, it->second.packetOffsets.size())));
                    it = pending.erase (it);
                }
                else
                    ++it;
            }
        }
    }
    post (ready);
    return status;
}

USBD_STATUS Bus::selectAlternateSetting (Device& device, std::uint8_t interfaceNumber, std::uint8_t settingIndex)
{
    std::vector<std::function<void()>> ready;
    USBD_STATUS status = USBD_STATUS_SUCCESS;
    {
        std::lock_guard lock (mutex);
        std::lock_guard deviceLock (device.mutex);

        const auto* iface = device.description().findInterface (interfaceNumber);
        if (! device.attached)
            status = USBD_STATUS_DEVICE_GONE;
        else if (! device.selectionFailures.empty())
        {
            status = device.selectionFailures.front();
            device.selectionFailures.pop_front();
        }
        else if (device.configurationValue == 0 || iface == nullptr || settingIndex >= iface->settings.size())
            status = USBD_STATUS_STALL_PID;
        else
        {
            // The map holds an index into settings, while the behaviour is told the
            // bAlternateSetting value; the two can differ. The update must come before the sweep,
            // which looks up each endpoint under the new setting.
            device.activeSettings[interfaceNumber] = settingIndex;
            device.behavior().alternateSettingSelected (interfaceNumber, iface->settings[settingIndex].alternateSetting);

            for (auto it = pending.begin(); it != pending.end();)
            {
                if (it->second.device.get() == &device && it->second.endpoint != 0
                    && device.activeEndpoint (it->second.endpoint) == nullptr)
                {
                    ready.push_back (completionCall (it->second, failed (USBD_STATUS_CANCELED, it->second.packetOffsets.size())));
                    it = pending.erase (it);
                }
                else
                    ++it;
            }
        }
    }
    post (ready);
    return status;
}

// The device answers during this call with both locks held, so its behaviour must not call back
// into the bus. Only the completion is left to another thread.
TransferId Bus::submitControl (Device& device, const USB_SETUP_PACKET& setup, std::span<std::uint8_t> data, Completion completion)
{
    Pending transfer;
    transfer.kind = Pending::Kind::control;
    transfer.completion = std::move (completion);

    std::lock_guard lock (mutex);
    std::optional<TransferResult> immediate;
    {
        std::lock_guard deviceLock (device.mutex);
        transfer.device = device.shared_from_this();
        const bool deviceToHost = (setup.bmRequestType & 0x80) != 0;
        // The smaller limit counts: wLength 2 with a 64-byte buffer gives 2, and a 4-byte reply is
        // then cut to 2.
        const auto length = std::min<std::size_t> (setup.wLength, data.size());

        if (! device.attached)
            immediate = failed (USBD_STATUS_DEVICE_GONE);
        else if (device.haltedEndpoints.contains (0))
            immediate = failed (USBD_STATUS_ENDPOINT_HALTED);
        else if (auto fault = device.takeFault (0))
            immediate = fromFault (*fault);
        else
        {
            const auto reply = device.behavior().control (setup, deviceToHost ? std::span<const std::uint8_t>() : data.first (length));
            // A reply that is neither stall nor data leaves immediate empty. The transfer then
            // stays pending, as processFrame has no step for control transfers, until it is
            // cancelled, the device is detached or the bus is destroyed.
            if (reply.kind == ControlReply::Kind::stall)
                immediate = failed (USBD_STATUS_STALL_PID);
            else if (reply.kind == ControlReply::Kind::data)
            {
                immediate = TransferResult {};
                immediate->bytesTransferred = deviceToHost ? std::min (length, reply.data.size()) : length;
                if (deviceToHost)
                    std::memcpy (data.data(), reply.data.data(), immediate->bytesTransferred);
            }
        }
    }
    return enqueue (std::move (transfer), std::move (immediate));
}

// An IN transfer is tried at once; without an answer it stays pending and processFrame asks again
// each frame. Halts and faults are looked at only here, at submission.
TransferId Bus::submitBulk (Device& device, std::uint8_t endpoint, std::span<std::uint8_t> data, Completion completion)
{
    Pending transfer;
    // Set for OUT as well, which never reaches the pending map because each of its paths below
    // gives an immediate result.
    transfer.kind = Pending::Kind::bulkIn;
    transfer.endpoint = endpoint;
    transfer.inData = data;
    transfer.completion = std::move (completion);

    std::lock_guard lock (mutex);
    std::optional<TransferResult> immediate;
    {
        std::lock_guard deviceLock (device.mutex);
        transfer.device = device.shared_from_this();
        const auto* active = device.activeEndpoint (endpoint);

        if (! device.attached)
            immediate = failed (USBD_STATUS_DEVICE_GONE);
        else if (active == nullptr || active->type != TransferType::bulk)
            immediate = failed (USBD_STATUS_INVALID_PIPE_HANDLE);
        else if (device.haltedEndpoints.contains (endpoint))
            immediate = failed (USBD_STATUS_ENDPOINT_HALTED);
        else if (auto fault = device.takeFault (endpoint))
            immediate = fromFault (*fault);
        else if (! active->isIn())
        {
            device.behavior().bulkOut (endpoint, data);
            immediate = TransferResult {};
            immediate->bytesTransferred = data.size();
        }
        else if (auto answer = device.behavior().bulkIn (endpoint, data.size()))
        {
            immediate = TransferResult {};
            immediate->bytesTransferred = std::min (answer->size(), data.size());
            std::memcpy (data.data(), answer->data(), immediate->bytesTransferred);
        }
    }
    return enqueue (std::move (transfer), std::move (immediate));
}

TransferId Bus::submitIsochOut (Device& device, std::uint8_t endpoint, std::uint32_t startFrame,
                                std::span<const std::uint8_t> data, std::vector<std::uint32_t> packetOffsets,
                                Completion completion)
{
    Pending transfer;
    transfer.kind = Pending::Kind::isochOut;
    transfer.endpoint = endpoint;
    transfer.outData = data;
    transfer.packetOffsets = std::move (packetOffsets);
    transfer.completion = std::move (completion);
    const auto packets = transfer.packetOffsets.size();

    std::lock_guard lock (mutex);
    std::optional<TransferResult> immediate;
    {
        std::lock_guard deviceLock (device.mutex);
        transfer.device = device.shared_from_this();
        const auto* active = device.activeEndpoint (endpoint);
        // The signed 32-bit difference holds across the counter's wrap: at frame 0xFFFFFFFE, start
        // frame 2 gives a lead of 4 and start frame 0xFFFFFFFD gives -1.
        const auto lead = static_cast<std::int32_t> (startFrame - static_cast<std::uint32_t> (frame));

        // The order matters: packets > 0 guards back(), and sorted offsets that end within the
        // data keep the subtraction below from wrapping and packet() inside the buffer.
        bool packetsFit = packets > 0 && std::is_sorted (transfer.packetOffsets.begin(), transfer.packetOffsets.end())
                          && transfer.packetOffsets.back() <= data.size();
        for (std::size_t i = 0; packetsFit && active != nullptr && i < packets; ++i)
        {
            const auto end = i + 1 < packets ? transfer.packetOffsets[i + 1] : data.size();
            packetsFit = end - transfer.packetOffsets[i] <= active->maxPacketSize;
        }

        if (! device.attached)
            immediate = failed (USBD_STATUS_DEVICE_GONE, packets);
        else if (active == nullptr || active->type != TransferType::isochronous || active->isIn())
            immediate = failed (USBD_STATUS_INVALID_PIPE_HANDLE, packets);
        else if (! packetsFit)
            immediate = failed (USBD_STATUS_INVALID_PARAMETER, packets);
        else if (device.haltedEndpoints.contains (endpoint))
            immediate = failed (USBD_STATUS_ENDPOINT_HALTED, packets);
        else if (lead <= 0 || lead > static_cast<std::int32_t> (maxStartFrameLead))
        {
            // packet() can be used here because the offsets were checked before the start frame.
            immediate = failed (USBD_STATUS_BAD_START_FRAME, packets);
            for (std::size_t i = 0; i < packets; ++i)
                device.behavior().isochMissed (endpoint, transfer.packet (i));
        }
        else
        {
            // Asked for last, so that a rejected transfer does not touch the device's faults.
            transfer.fault = device.takeFault (endpoint);
            // A lead of 1 is accepted although its first packet will be late: 3 packets submitted
            // in frame 100 fail in 101 and go out in 102 and 103.
            transfer.firstFrame = frame + static_cast<std::uint64_t> (lead);
            transfer.submittedInFrame = frame;
            transfer.result.packetStatus.assign (packets, USBD_STATUS_PENDING);
        }
    }
    return enqueue (std::move (transfer), std::move (immediate));
}

void Bus::cancel (TransferId transfer)
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock (mutex);
        const auto found = pending.find (transfer);
        // Ids are not reused, so that of a finished transfer matches nothing. Its completion may
        // still be queued or running when this returns.
        if (found == pending.end())
            return;
        ready.push_back (completionCall (found->second, failed (USBD_STATUS_CANCELED, found->second.packetOffsets.size())));
        pending.erase (found);
    }
    post (ready);
}

void Bus::runOnCompletionThread (std::function<void()> work)
{
    completions.post (std::move (work));
}

Bus::AlarmId Bus::scheduleAfter (std::uint32_t frames, std::function<void()> callback)
{
    std::lock_guard lock (mutex);
    const auto id = nextAlarmId++;
    // At frame 100, a delay of 1 is due at 101 and fires once frame 100 has been processed. A
    // delay of 0 fires at the same moment, as alarms are checked only after the counter steps.
    alarms.emplace (id, std::make_pair (frame + frames, std::move (callback)));
    return id;
}

bool Bus::cancelAlarm (AlarmId alarm)
{
    std::lock_guard lock (mutex);
    // True means the callback will not run, because processFrame removes an alarm under this mutex
    // before handing it on. After false it may still be queued or running.
    return alarms.erase (alarm) > 0;
}

// Called with the bus mutex held, which is fine because posting only stores the work. With an
// immediate result the completion may run before the submitter has its id back.
TransferId Bus::enqueue (Pending transfer, std::optional<TransferResult> immediateResult)
{
    const auto id = nextTransferId++;
    if (immediateResult.has_value())
        completions.post (completionCall (transfer, std::move (*immediateResult)));
    else
        pending.emplace (id, std::move (transfer));
    return id;
}

// Handles the current frame, then steps the counter. Transfers are visited in order of submission,
// as the map is sorted by id. The caller posts ready after releasing the mutex.
void Bus::processFrame (std::vector<std::function<void()>>& ready)
{
    for (auto it = pending.begin(); it != pending.end();)
    {
        auto& transfer = it->second;
        bool finished = false;

        if (transfer.kind == Pending::Kind::bulkIn)
        {
            std::lock_guard deviceLock (transfer.device->mutex);
            if (auto answer = transfer.device->behavior().bulkIn (transfer.endpoint, transfer.inData.size()))
            {
                transfer.result.bytesTransferred = std::min (answer->size(), transfer.inData.size());
                std::memcpy (transfer.inData.data(), answer->data(), transfer.result.bytesTransferred);
                finished = true;
            }
        }
        else if (transfer.kind == Pending::Kind::isochOut && transfer.firstFrame + transfer.nextPacket == frame)
        {
            // Frames are never skipped, so testing for equality is enough: first frame 14 with 3
            // packets means 14, 15 and 16, and the transfer finishes in 16.
            const auto index = transfer.nextPacket++;
            auto& packetStatus = transfer.result.packetStatus[index];

            const auto packet = transfer.packet (index);
            std::lock_guard deviceLock (transfer.device->mutex);

            // A fault applies to every packet of the transfer and comes before the lateness test.
            if (transfer.fault.has_value())
                packetStatus = transfer.fault->packetStatus;
            else if (frame - transfer.submittedInFrame < minOnTimeLead)
                packetStatus = USBD_STATUS_ISO_NOT_ACCESSED_LATE;
            else
            {
                transfer.device->behavior().isochOut (transfer.endpoint, static_cast<std::uint32_t> (frame), packet);
                packetStatus = USBD_STATUS_SUCCESS;
                transfer.result.bytesTransferred += packet.size();
            }

            if (USBD_ERROR (packetStatus))
            {
                transfer.device->behavior().isochMissed (transfer.endpoint, packet);
                ++transfer.result.errorCount;
            }

            if (transfer.nextPacket == transfer.packetOffsets.size())
            {
                finished = true;
                if (transfer.fault.has_value())
                {
                    transfer.result.status = transfer.fault->status;
                    transfer.result.requestStatus = transfer.fault->requestStatus;
                }
                else if (transfer.result.errorCount > 0)
                    transfer.result.status = USBD_STATUS_ISOCH_REQUEST_FAILED;
            }
        }

        if (finished)
        {
            ready.push_back (completionCall (transfer, std::move (transfer.result)));
            it = pending.erase (it);
        }
        else
            ++it;
    }

    // Stepped before the alarms are checked, so a callback due at 101 finds the counter already
    // there.
    ++frame;

    for (auto it = alarms.begin(); it != alarms.end();)
    {
        if (it->second.first <= frame)
        {
            ready.push_back (std::move (it->second.second));
            it = alarms.erase (it);
        }
        else
            ++it;
    }
}

void Bus::post (std::vector<std::function<void()>>& ready)
{
    for (auto& work : ready)
        completions.post (std::move (work));
    ready.clear();
}

// Takes the completion out of the transfer, so it may be called once per transfer, whose entry is
// then dropped. The closure owns the result because it outlives that entry.
std::function<void()> Bus::completionCall (Pending& transfer, TransferResult result)
{
    return [completion = std::move (transfer.completion), result = std::move (result)] { completion (result); };
}

} // namespace usb
