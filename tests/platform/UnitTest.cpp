// The unit models as the bus sees them: descriptors, the latency request, the label exchange and
// what the unit follows from the words it receives.

#include "Bus.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <future>

namespace
{

// Drives unit models over a virtual bus and compares what comes back with fixed bytes and numbers.
// A test that transfers calls plug() first, since it attaches the unit and selects configuration
// 1. The two helpers then submit one transfer, wait for its callback and return the result with
// the data cut to the bytes transferred. The descriptor test needs no bus, and the last test hands
// a packet straight to the unit and reads the sink.
struct Exchange
{
    usb::TransferResult result;
    std::vector<std::uint8_t> data;
};

class UnitTest : public ::testing::Test
{
protected:
    void plug (units::UnitConfig config)
    {
        unit = std::make_shared<units::Unit> (std::move (config));
        device = bus->attach (unit);
        ASSERT_EQ (bus->setConfiguration (*device, 1), USBD_STATUS_SUCCESS);
    }

    // Nothing advances the bus here, so the control request has to complete without a frame
    // passing.
    Exchange latencyRequest()
    {
        Exchange exchange { {}, std::vector<std::uint8_t> (2) };
        const USB_SETUP_PACKET setup { QTAVO_LATENCY_REQUEST_TYPE, QTAVO_LATENCY_REQUEST, QTAVO_LATENCY_REQUEST_VALUE,
                                       QTAVO_LATENCY_REQUEST_INDEX, 2 };
        std::promise<usb::TransferResult> done;
        bus->submitControl (*device, setup, exchange.data, [&done] (const auto& result) { done.set_value (result); });
        exchange.result = done.get_future().get();
        // Cut only after completion, as the transfer works on this buffer; the size then tells a
        // test how many bytes came back.
        exchange.data.resize (exchange.result.bytesTransferred);
        return exchange;
    }

    Exchange bulk (std::uint8_t endpoint, std::vector<std::uint8_t> data)
    {
        Exchange exchange { {}, std::move (data) };
        // The callback holds a reference to this local, so the function must not return before
        // get() has seen the result.
        std::promise<usb::TransferResult> done;
        bus->submitBulk (*device, endpoint, exchange.data, [&done] (const auto& result) { done.set_value (result); });
        // One frame lets the transfer run. get() has no timeout: a transfer still pending after it
        // would block the test, so a read expected to wait can't go through here.
        bus->advanceFrames (1);
        exchange.result = done.get_future().get();
        exchange.data.resize (exchange.result.bytesTransferred);
        return exchange;
    }

    std::unique_ptr<usb::Bus> bus = usb::Bus::createVirtual();
    std::shared_ptr<units::Unit> unit;
    std::shared_ptr<usb::Device> device;
};

TEST_F (UnitTest, DescribesItselfByModel)
{
    for (const auto& [config, productId] : { std::pair { units::UnitConfig::metraxa(), 0x0011 },
                                             std::pair { units::UnitConfig::ostroII(), 0x0012 },
                                             std::pair { units::UnitConfig::kavel(), 0x0101 } })
    {
        const units::Unit model (config);
        const auto& description = model.description();
        EXPECT_EQ (description.vendorId, QTAVO_VENDOR_ID);
        EXPECT_EQ (description.productId, productId);

        const auto* stream = description.findInterface (QTAVO_STREAM_INTERFACE);
        ASSERT_NE (stream, nullptr);
        ASSERT_EQ (stream->settings.size(), 2u);
        // Setting 0 carries no endpoint, so the stream takes no isochronous bandwidth until
        // setting 1 is selected.
        EXPECT_TRUE (stream->settings[0].endpoints.empty());
        ASSERT_EQ (stream->settings[1].endpoints.size(), 1u);
        EXPECT_EQ (stream->settings[1].endpoints[0].address, QTAVO_STREAM_ENDPOINT);
        EXPECT_EQ (stream->settings[1].endpoints[0].type, usb::TransferType::isochronous);
        // The descriptor counts bytes and the protocol 16-bit words, hence the factor of two.
        EXPECT_EQ (stream->settings[1].endpoints[0].maxPacketSize, 2 * QTAVO_PACKET_MAX_WORDS);

        const auto* label = description.findInterface (QTAVO_LABEL_INTERFACE);
        ASSERT_NE (label, nullptr);
        ASSERT_EQ (label->settings[0].endpoints.size(), 2u);
        EXPECT_EQ (label->settings[0].interfaceClass, 0xFF);
    }
}

TEST_F (UnitTest, AnswersTheLatencyRequestAsConfigured)
{
    plug (units::UnitConfig::metraxa());

    unit->setLatencyReply (units::LatencyReply::of (0x0456));
    auto exchange = latencyRequest();
    EXPECT_EQ (exchange.result.status, USBD_STATUS_SUCCESS);
    // Low byte first: 0x0456 arrives as 0x56, 0x04.
    EXPECT_EQ (exchange.data, (std::vector<std::uint8_t> { 0x56, 0x04 }));

    unit->setLatencyReply (units::LatencyReply::stall());
    EXPECT_EQ (latencyRequest().result.status, USBD_STATUS_STALL_PID);

    unit->setLatencyReply ({ units::LatencyReply::Kind::value, 9, 1 });
    // A reply shorter than the two bytes asked for must show as one byte, not as a padded pair.
    EXPECT_EQ (latencyRequest().data.size(), 1u);
    // The stalled request counts as well.
    EXPECT_EQ (unit->latencyRequestsSeen(), 3);
}

TEST_F (UnitTest, AnswersTheLabelRequestOnInterfaceThree)
{
    auto config = units::UnitConfig::ostroII();
    // Set before plug(), which passes the unit its own copy of the configuration.
    config.labelAnswer = units::labelAnswerFor ("A1");
    plug (config);
    ASSERT_EQ (bus->selectAlternateSetting (*device, QTAVO_LABEL_INTERFACE, 0), USBD_STATUS_SUCCESS);

    EXPECT_EQ (bulk (QTAVO_LABEL_ENDPOINT_OUT, { 0x72, 0, 0, 0 }).result.status, USBD_STATUS_SUCCESS);
    // The 64-byte buffer only offers room; the answer is two leading bytes and the two label
    // characters, so four remain.
    EXPECT_EQ (bulk (QTAVO_LABEL_ENDPOINT_IN, std::vector<std::uint8_t> (64)).data,
               (std::vector<std::uint8_t> { 0x10, 0, 'A', '1' }));
}

TEST_F (UnitTest, LabelReadWithoutARequestWaitsForOne)
{
    plug (units::UnitConfig::metraxa());
    std::vector<std::uint8_t> answer (64);
    std::promise<usb::TransferResult> done;
    // Submitted by hand because bulk() would wait for an answer that can't come yet. The buffer
    // and the promise stay alive until the read completes below.
    bus->submitBulk (*device, QTAVO_LABEL_ENDPOINT_IN, answer, [&done] (const auto& result) { done.set_value (result); });
    bus->advanceFrames (50);
    auto future = done.get_future();
    // A zero wait only polls: after 50 frames the read must still be pending.
    EXPECT_EQ (future.wait_for (std::chrono::seconds (0)), std::future_status::timeout);

    // The request, with the frame bulk() advances, releases the waiting read.
    bulk (QTAVO_LABEL_ENDPOINT_OUT, { 0x72, 0, 0, 0 });
    EXPECT_EQ (future.get().bytesTransferred, 4u);
    EXPECT_EQ (answer[0], 0x20);   // no label set
}

TEST_F (UnitTest, FollowsTheWordsItReceives)
{
    plug (units::UnitConfig::kavel());
    // A fraction of 1024 stands for half a beat per minute, giving 120.5. The tick is word 4 and
    // its 0x800 adds half a slot, giving 4.5.
    const std::uint16_t words[] = { SYNC_WORD_START, 0, SYNC_WORD_TEMPO_INTEGER | 120, SYNC_WORD_TEMPO_FRACTION | 1024,
                                    SYNC_WORD_KIND_TICK | 0x800 };
    // Bypassing the bus lets the test choose the frame number, 77, that the packet record must
    // keep.
    unit->isochOut (QTAVO_STREAM_ENDPOINT, 77, { reinterpret_cast<const std::uint8_t*> (words), sizeof (words) });

    const auto followed = unit->sink().followed();
    EXPECT_TRUE (followed.running);
    EXPECT_DOUBLE_EQ (followed.tempo, 120.5);

    const auto events = unit->sink().events();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().kind, SyncStreamDecoder::Event::Kind::tick);
    EXPECT_DOUBLE_EQ (events.back().time(), 4.5);
    EXPECT_EQ (unit->sink().packets().at (0).frame, 77u);
    EXPECT_EQ (unit->sink().packets().at (0).words, 5);
}

}
