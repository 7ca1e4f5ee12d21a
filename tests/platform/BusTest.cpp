// The simulated bus: frames, isochronous scheduling, control and bulk transfers, faults, removal.

#include "Bus.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

namespace
{

/** One unit on a virtual-time bus, configured, with interface 2 streaming. */
class BusTest : public ::testing::Test
{
protected:
    // Tests give frames relative to this value. The virtual bus starts its counter here, so
    // advanceFrames (2) brings it to 502.
    static constexpr std::uint32_t firstFrame = 500;

    // Runs after the member initialisers have made the bus and attached the unit. The
    // configuration is chosen before the alternate setting, and a failed ASSERT here keeps the
    // test body from running on an unconfigured device.
    void SetUp() override
    {
        ASSERT_EQ (bus->setConfiguration (*device, 1), USBD_STATUS_SUCCESS);
        ASSERT_EQ (bus->selectAlternateSetting (*device, QTAVO_STREAM_INTERFACE, 1), USBD_STATUS_SUCCESS);
    }

    /** Submits one packet of the given words; the result arrives in `results`. */
    void submitWords (std::uint32_t startFrame, std::vector<std::uint16_t> words)
    {
        // The bus is handed a view into these words, so the fixture holds the buffer until the
        // test ends. The unique_ptr keeps the vector at one address while the outer vector grows.
        buffers.push_back (std::make_unique<std::vector<std::uint16_t>> (std::move (words)));
        const auto& data = *buffers.back();
        // Lengths are in bytes: three words make a 6-byte transfer. The single offset 0 makes the
        // whole buffer one packet.
        bus->submitIsochOut (*device, QTAVO_STREAM_ENDPOINT, startFrame,
                             { reinterpret_cast<const std::uint8_t*> (data.data()), data.size() * 2 }, { 0 },
                             [this] (const usb::TransferResult& result) {
                                 // Takes the same mutex as completed(), so a callback that runs on
                                 // another thread cannot change the vector while it is being
                                 // copied.
                                 std::lock_guard lock (mutex);
                                 results.push_back (result);
                             });
    }

    // Settles the bus before taking the lock, because a callback that runs in the meantime needs
    // the same mutex. Returns a copy of the results so far, so earlier results show up again in
    // later calls.
    std::vector<usb::TransferResult> completed()
    {
        bus->settle();
        std::lock_guard lock (mutex);
        return results;
    }

    // Declaration order matters here: attach() in the device initialiser needs both the bus and
    // the unit to exist already.
    std::unique_ptr<usb::Bus> bus = usb::Bus::createVirtual (firstFrame);
    std::shared_ptr<units::Unit> unit = std::make_shared<units::Unit> (units::UnitConfig::metraxa());
    std::shared_ptr<usb::Device> device = bus->attach (unit);
    std::vector<std::unique_ptr<std::vector<std::uint16_t>>> buffers;
    std::mutex mutex;
    std::vector<usb::TransferResult> results;
};

TEST_F (BusTest, PacketIsSentDuringItsFrameAndCompletesWhenTheFrameHasPassed)
{
    submitWords (firstFrame + 2, { 0x5010, 0, 0xA123 });

    // The counter now stands at 502, the packet's own frame. That frame is still in progress, so
    // there is neither a completion nor a word at the unit yet.
    bus->advanceFrames (2);
    EXPECT_TRUE (completed().empty());
    EXPECT_TRUE (unit->sink().words().empty());

    // Moving on to 503 ends frame 502, and this is what completes the transfer.
    bus->advanceFrames (1);
    ASSERT_EQ (completed().size(), 1u);
    EXPECT_EQ (completed()[0].status, USBD_STATUS_SUCCESS);
    EXPECT_EQ (completed()[0].bytesTransferred, 6u);
    const auto words = unit->sink().words();
    ASSERT_EQ (words.size(), 3u);
    EXPECT_EQ (words[2].frame, firstFrame + 2);
    // The position is the word's index within its packet. The sink records the zero word too, so
    // the third word is at position 2.
    EXPECT_EQ (words[2].position, 2);
    EXPECT_EQ (words[2].value, 0xA123);
    EXPECT_TRUE (unit->sink().followed().running);
}

// One submission and its expected outcome. The status of the whole transfer and that of its one
// packet are separate, since they can differ. The name becomes part of the test name, so it must
// be unique and free of spaces.
struct StartFrameCase
{
    const char* name;
    std::int64_t lead;                 // start frame minus the current frame
    USBD_STATUS status;
    USBD_STATUS packetStatus;
    bool delivered;
};

class StartFrameTest : public BusTest, public ::testing::WithParamInterface<StartFrameCase> {};

TEST_P (StartFrameTest, DecidesWhetherThePacketGoesOut)
{
    const auto& sample = GetParam();
    // The sum is done in signed 64-bit arithmetic, so a negative lead works: 500 - 3 gives start
    // frame 497.
    submitWords (static_cast<std::uint32_t> (firstFrame + sample.lead), { 0x5030, 0x0000 });
    // Advances one frame beyond the packet's own: a lead of 2 takes the counter to 503, past frame
    // 502. A past lead is clamped to 0, so the bus still advances by one frame.
    bus->advanceFrames (static_cast<std::uint32_t> (std::max<std::int64_t> (sample.lead, 0) + 1));

    const auto outcome = completed();
    ASSERT_EQ (outcome.size(), 1u);
    EXPECT_EQ (outcome[0].status, sample.status);
    EXPECT_EQ (outcome[0].packetStatus.at (0), sample.packetStatus);
    // Delivery counts both words, the zero one included, whereas the loss count below leaves the
    // zero word out.
    EXPECT_EQ (unit->sink().words().size(), sample.delivered ? 2u : 0u);

    // A packet that never went out is one the unit lost, with its one non-empty word.
    EXPECT_EQ (unit->sink().losses().packets, sample.delivered ? 0u : 1u);
    EXPECT_EQ (unit->sink().losses().words, sample.delivered ? 0u : 1u);
}

// The cases sit on both sides of each limit. Leads from 2 to 1024 are delivered, while 0 and 1025
// are rejected as bad start frames. A lead of 1 gets a different answer: the request fails and its
// packet is marked late.
INSTANTIATE_TEST_SUITE_P (
    Leads, StartFrameTest,
    ::testing::Values (StartFrameCase { "Past", -3, USBD_STATUS_BAD_START_FRAME, USBD_STATUS_BAD_START_FRAME, false },
                       StartFrameCase { "CurrentFrame", 0, USBD_STATUS_BAD_START_FRAME, USBD_STATUS_BAD_START_FRAME, false },
                       StartFrameCase { "NextFrameIsTooLate", 1, USBD_STATUS_ISOCH_REQUEST_FAILED, USBD_STATUS_ISO_NOT_ACCESSED_LATE, false },
                       StartFrameCase { "TwoAhead", 2, USBD_STATUS_SUCCESS, USBD_STATUS_SUCCESS, true },
                       StartFrameCase { "FarthestAhead", 1024, USBD_STATUS_SUCCESS, USBD_STATUS_SUCCESS, true },
                       StartFrameCase { "TooFarAhead", 1025, USBD_STATUS_BAD_START_FRAME, USBD_STATUS_BAD_START_FRAME, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (BusTest, FrameCounterWrapsAt32Bits)
{
    // Uses a bus of its own, two frames short of the wrap. The counter runs 0xFFFFFFFE,
    // 0xFFFFFFFF, 0, 1, so start frame 0 is two ahead although it is the smaller number. A plain
    // comparison would take it for a past frame.
    auto wrapping = usb::Bus::createVirtual (0xFFFFFFFEu);
    auto wrapUnit = std::make_shared<units::Unit> (units::UnitConfig::kavel());
    auto wrapDevice = wrapping->attach (wrapUnit);
    wrapping->setConfiguration (*wrapDevice, 1);
    wrapping->selectAlternateSetting (*wrapDevice, QTAVO_STREAM_INTERFACE, 1);

    const std::uint16_t word = 0x5030;
    wrapping->submitIsochOut (*wrapDevice, QTAVO_STREAM_ENDPOINT, 0, { reinterpret_cast<const std::uint8_t*> (&word), 2 }, { 0 },
                              [] (const usb::TransferResult&) {});
    // Three steps end at 1, one past the packet's frame 0, so the packet has gone out.
    wrapping->advanceFrames (3);
    EXPECT_EQ (wrapping->currentFrame(), 1u);
    ASSERT_EQ (wrapUnit->sink().words().size(), 1u);
    EXPECT_EQ (wrapUnit->sink().words()[0].frame, 0u);
}

struct FaultCase
{
    const char* name;
    usb::TransferFault fault;
};

class IsochFaultTest : public BusTest, public ::testing::WithParamInterface<FaultCase> {};

// Every status class the stream engine tells apart can be made to happen on demand.
TEST_P (IsochFaultTest, CompletesWithTheInjectedStatusesAndSendsNothing)
{
    const auto& fault = GetParam().fault;
    // The fault is injected once but two transfers follow. The first takes it and the second
    // succeeds, which shows that a fault is used up by one transfer.
    device->injectFault (QTAVO_STREAM_ENDPOINT, fault);
    submitWords (firstFrame + 4, { 0x5010 });
    submitWords (firstFrame + 5, { 0x5020 });
    // Moves the counter to 506, past both start frames, 504 and 505.
    bus->advanceFrames (6);

    const auto outcome = completed();
    ASSERT_EQ (outcome.size(), 2u);
    EXPECT_EQ (outcome[0].status, fault.status);
    EXPECT_EQ (outcome[0].requestStatus, fault.requestStatus);
    EXPECT_EQ (outcome[0].packetStatus.at (0), fault.packetStatus);
    EXPECT_EQ (outcome[1].status, USBD_STATUS_SUCCESS);
    ASSERT_EQ (unit->sink().words().size(), 1u);
    EXPECT_EQ (unit->sink().words()[0].value, 0x5020);
}

// The last case differs from the others: the transfer and packet statuses report success and the
// failure shows in the request status alone. Code that checks just the USB status would miss it.
INSTANTIATE_TEST_SUITE_P (
    StatusClasses, IsochFaultTest,
    ::testing::Values (FaultCase { "BadStartFrame", { USBD_STATUS_BAD_START_FRAME, {}, USBD_STATUS_BAD_START_FRAME } },
                       FaultCase { "NotAccessedByHardware", { USBD_STATUS_ISOCH_REQUEST_FAILED, {}, USBD_STATUS_ISO_NOT_ACCESSED_BY_HW } },
                       FaultCase { "LateAtThePort", { USBD_STATUS_ISOCH_REQUEST_FAILED, {}, USBD_STATUS_ISO_NOT_ACCESSED_LATE_PORT } },
                       FaultCase { "Late", { USBD_STATUS_ISOCH_REQUEST_FAILED, {}, USBD_STATUS_ISO_NOT_ACCESSED_LATE } },
                       FaultCase { "InvalidUrbFunction", { USBD_STATUS_INVALID_URB_FUNCTION, {}, USBD_STATUS_SUCCESS } },
                       FaultCase { "NoBandwidth", { USBD_STATUS_NO_BANDWIDTH, {}, USBD_STATUS_SUCCESS } },
                       FaultCase { "Stall", { USBD_STATUS_STALL_PID, {}, USBD_STATUS_STALL_PID } },
                       FaultCase { "BufferTooSmall", { USBD_STATUS_BUFFER_TOO_SMALL, {}, USBD_STATUS_SUCCESS } },
                       FaultCase { "Cancelled", { USBD_STATUS_CANCELED, {}, USBD_STATUS_CANCELED } },
                       FaultCase { "DeviceGone", { USBD_STATUS_DEVICE_GONE, {}, USBD_STATUS_DEVICE_GONE } },
                       FaultCase { "RequestNotConnected", { USBD_STATUS_SUCCESS, std::int32_t (0xC000009DL), USBD_STATUS_SUCCESS } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (BusTest, SelectingTheIdleSettingCancelsStreamTransfers)
{
    // The packet is due at frame 510 and the test never advances the bus, so the completion below
    // can come only from the change of setting.
    submitWords (firstFrame + 10, { 0x5010 });
    EXPECT_EQ (bus->selectAlternateSetting (*device, QTAVO_STREAM_INTERFACE, 0), USBD_STATUS_SUCCESS);
    EXPECT_EQ (unit->streamSetting(), 0);

    const auto outcome = completed();
    ASSERT_EQ (outcome.size(), 1u);
    EXPECT_EQ (outcome[0].status, USBD_STATUS_CANCELED);

    // With the idle setting selected the endpoint has no open pipe. The submission still completes
    // through its callback, and back() picks it out because the cancelled result is still first in
    // the list.
    submitWords (firstFrame + 10, { 0x5010 });
    EXPECT_EQ (completed().back().status, USBD_STATUS_INVALID_PIPE_HANDLE);
}

TEST_F (BusTest, SurpriseRemovalFailsWhatIsInFlightAndEverythingAfter)
{
    // One transfer is pending when the device goes and one is submitted afterwards. Both must
    // report through their callbacks, in that order, without a frame passing.
    submitWords (firstFrame + 10, { 0x5010 });
    bus->detach (*device);
    submitWords (firstFrame + 11, { 0x5010 });

    const auto outcome = completed();
    ASSERT_EQ (outcome.size(), 2u);
    EXPECT_EQ (outcome[0].status, USBD_STATUS_DEVICE_GONE);
    EXPECT_EQ (outcome[1].status, USBD_STATUS_DEVICE_GONE);
    EXPECT_EQ (bus->selectAlternateSetting (*device, QTAVO_STREAM_INTERFACE, 0), USBD_STATUS_DEVICE_GONE);
}

TEST_F (BusTest, ControlTransferThatIsNeverAnsweredStaysPendingUntilCancelled)
{
    unit->setLatencyReply (units::LatencyReply::silence());
    // The last field is the data length, 2 bytes, which matches the size of the answer buffer.
    const USB_SETUP_PACKET setup { QTAVO_LATENCY_REQUEST_TYPE, QTAVO_LATENCY_REQUEST, 1, 2, 2 };
    std::uint8_t answer[2] {};
    std::promise<usb::TransferResult> done;
    // The callback refers to the local promise, so the transfer has to finish before the test
    // returns. It must also run just once, as a second set_value() would throw.
    const auto transfer = bus->submitControl (*device, setup, answer, [&done] (const usb::TransferResult& result) { done.set_value (result); });

    bus->advanceFrames (1000);
    auto future = done.get_future();
    // A zero wait polls without blocking: after 1000 frames the transfer has not timed out by
    // itself.
    EXPECT_EQ (future.wait_for (std::chrono::seconds (0)), std::future_status::timeout);
    bus->cancel (transfer);
    EXPECT_EQ (future.get().status, USBD_STATUS_CANCELED);
}

TEST_F (BusTest, AlarmsFireOnceTheCounterHasAdvanced)
{
    std::atomic<int> fired = 0;
    // The two alarms add different amounts so that the total tells them apart: 1 means only the
    // first ran, 11 would mean the cancelled one ran as well.
    bus->scheduleAfter (3, [&fired] { ++fired; });
    const auto cancelled = bus->scheduleAfter (3, [&fired] { fired += 10; });
    EXPECT_TRUE (bus->cancelAlarm (cancelled));

    bus->advanceFrames (2);
    EXPECT_EQ (fired, 0);
    // The third frame is the one that fires the alarm. The count is read without settle(), so the
    // alarm must have run by the time advanceFrames() returns.
    bus->advanceFrames (1);
    EXPECT_EQ (fired, 1);
}

TEST (RealTimeBus, DeliversScheduledPacketsAsTimePasses)
{
    auto bus = usb::Bus::createRealTime (50.0);
    auto unit = std::make_shared<units::Unit> (units::UnitConfig::ostroII());
    auto device = bus->attach (unit);
    bus->setConfiguration (*device, 1);
    bus->selectAlternateSetting (*device, QTAVO_STREAM_INTERFACE, 1);

    const std::uint16_t word = 0x5010;
    std::promise<usb::TransferResult> done;
    // Far enough ahead that a slow or busy machine still submits before the frame comes.
    const auto startFrame = bus->currentFrame() + 100;
    // The word and the promise are locals used by the pending transfer, so both must outlive its
    // completion.
    bus->submitIsochOut (*device, QTAVO_STREAM_ENDPOINT, startFrame, { reinterpret_cast<const std::uint8_t*> (&word), 2 }, { 0 },
                         [&done] (const usb::TransferResult& result) { done.set_value (result); });

    // Only a guard against a hang: the packet's outcome, not its timing, is checked.
    auto future = done.get_future();
    // The timed wait comes before get(), which would otherwise block for good if the packet never
    // completed.
    ASSERT_EQ (future.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_EQ (future.get().status, USBD_STATUS_SUCCESS);
    ASSERT_EQ (unit->sink().words().size(), 1u);
    EXPECT_EQ (unit->sink().words()[0].frame, startFrame);
}

}
