#pragma once

#include "CompletionQueue.h"
#include "Device.h"
#include "FrameClock.h"
#include "Transfer.h"
#include "usbdescriptors.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace usb
{

/** A full-speed bus: a 32-bit frame counter advancing once per 1-ms frame, the devices attached to
    it, and the transfers in flight. Completions and alarms run on the bus's completion threads.

    Time is virtual (advanceFrames steps it; nothing moves otherwise) or real (a thread follows the
    monotonic clock). Isochronous OUT packets are delivered to the device during their frame and
    their transfer completes when the frame has passed. Buffers passed with a transfer belong to the
    bus until its completion runs; isochronous data is read during the packet's frame. */
class Bus
{
public:
    static constexpr std::uint32_t maxStartFrameLead = 1024; // frames a start frame may lie ahead
    static constexpr std::uint32_t minOnTimeLead = 2;        // a packet submitted closer than this is late
    /** In real time, how long a frame being caught up waits for the completions of the last. */
    static constexpr std::chrono::milliseconds catchUpPatience { 2 };

    static std::unique_ptr<Bus> createVirtual (std::uint32_t firstFrame = 0, unsigned completionThreads = 2);
    static std::unique_ptr<Bus> createRealTime (double driftPpm = 0.0, std::uint32_t firstFrame = 0,
                                                unsigned completionThreads = 2);
    ~Bus();

    Bus (const Bus&) = delete;
    Bus& operator= (const Bus&) = delete;

    std::uint32_t currentFrame() const;

    /** Virtual time only: steps the counter one frame at a time, running each frame's
        completions (and what they cause) before the next frame. */
    void advanceFrames (std::uint32_t count);

    /** Returns once no completion or alarm is queued or running. */
    void settle();

    std::shared_ptr<Device> attach (std::shared_ptr<DeviceBehavior> behavior);
    /** Surprise removal: transfers in flight complete as device gone, and so does every later one. */
    void detach (Device& device);

    USBD_STATUS setConfiguration (Device& device, std::uint8_t configurationValue);
    /** Cancels the transfers on endpoints that the new setting drops. */
    USBD_STATUS selectAlternateSetting (Device& device, std::uint8_t interfaceNumber, std::uint8_t settingIndex);

    TransferId submitControl (Device& device, const USB_SETUP_PACKET& setup, std::span<std::uint8_t> data, Completion completion);
    TransferId submitBulk (Device& device, std::uint8_t endpoint, std::span<std::uint8_t> data, Completion completion);
    /** packetOffsets: start of each packet in data; a packet ends where the next starts. */
    TransferId submitIsochOut (Device& device, std::uint8_t endpoint, std::uint32_t startFrame,
                               std::span<const std::uint8_t> data, std::vector<std::uint32_t> packetOffsets,
                               Completion completion);
    /** Completes the transfer as cancelled if it is still in flight. */
    void cancel (TransferId transfer);

    /** Runs work on a completion thread, as a transfer that fails at once completes there. */
    void runOnCompletionThread (std::function<void()> work);

    using AlarmId = std::uint64_t;
    /** Runs callback on a completion thread once the counter has advanced by frames. */
    AlarmId scheduleAfter (std::uint32_t frames, std::function<void()> callback);
    /** False when the alarm has already fired or been cancelled. */
    bool cancelAlarm (AlarmId alarm);

private:
    Bus (std::optional<double> realTimeDriftPpm, std::uint32_t firstFrame, unsigned completionThreads);

    struct Pending;

    void processFrame (std::vector<std::function<void()>>& ready);   // mutex held
    void runRealTime (std::stop_token stop);
    TransferId enqueue (Pending pending, std::optional<TransferResult> immediateResult);
    void post (std::vector<std::function<void()>>& ready);
    static std::function<void()> completionCall (Pending& pending, TransferResult result);

    mutable std::mutex mutex;
    std::uint64_t frame;                        // absolute; the counter is its low 32 bits
    std::optional<RealTimeFrameClock> realTimeClock;
    std::uint64_t framesAtStart;
    std::map<TransferId, Pending> pending;
    TransferId nextTransferId = 1;
    std::map<AlarmId, std::pair<std::uint64_t, std::function<void()>>> alarms;
    AlarmId nextAlarmId = 1;
    std::vector<std::shared_ptr<Device>> devices;
    CompletionQueue completions;
    std::jthread ticker;
};

} // namespace usb
