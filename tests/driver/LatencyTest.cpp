// The latency read: the unit's answer, one read per device at a time, and a unit that never answers.

#include "DriverTestBed.h"

#include <thread>

namespace
{

using LatencyTest = DriverTest;

TEST_F (LatencyTest, PassesTheUnitsTwoBytesOn)
{
    auto config = units::UnitConfig::metraxa();
    // The unit sends the value low byte first, so 0x0123 must come out as 0x23, 0x01, in the order
    // it was sent.
    config.latency = units::LatencyReply::of (0x0123);
    DriverTestBed bed (config);

    const auto result = bed.readLatency (bed.open (FILE_READ_DATA));
    EXPECT_EQ (result.status, STATUS_SUCCESS);
    EXPECT_EQ (result.output, (std::vector<std::uint8_t> { 0x23, 0x01 }));
}

TEST_F (LatencyTest, SecondReadWhileOneRunsIsBusyAndTheSilentUnitTimesOutAfter100Frames)
{
    auto config = units::UnitConfig::kavel();
    config.latency = units::LatencyReply::silence();
    DriverTestBed bed (config);
    const auto first = bed.open();
    const auto second = bed.open();

    // Declared ahead of the thread that writes them: the jthread joins when destroyed, before
    // these two go.
    std::atomic<bool> finished = false;
    kmdf::IoResult firstResult;
    std::jthread reader ([&] {
        firstResult = bed.readLatency (first);
        finished = true;
    });
    // Until the unit has seen the first request, the second read could get in ahead of it, and
    // frames advanced would not count towards its timeout.
    while (bed.unit->latencyRequestsSeen() == 0)
        std::this_thread::yield();

    EXPECT_EQ (bed.readLatency (second).status, STATUS_DEVICE_BUSY);

    bed.bus->advanceFrames (99);
    EXPECT_FALSE (finished);
    bed.bus->advanceFrames (1);
    reader.join();
    EXPECT_EQ (static_cast<ULONG> (firstResult.status), static_cast<ULONG> (STATUS_IO_TIMEOUT));
    EXPECT_EQ (firstResult.information, 0u);

    // The timeout must also end the busy state: the handle refused before now gets its answer.
    bed.unit->setLatencyReply (units::LatencyReply::of (40));
    EXPECT_EQ (bed.readLatency (second).status, STATUS_SUCCESS);
}

}
