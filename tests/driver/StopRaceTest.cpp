// Stopping the stream while completions run on every completion thread: no transfer context may be
// freed while a completion routine is inside it (the address sanitizer and the thread sanitizer
// watch the frees), and every stop returns.

#include "EngineAccess.h"

#include <atomic>
#include <thread>

namespace
{

using StopRaceTest = DriverTest;

TEST_F (StopRaceTest, StopDuringCompletionTrafficFreesNothingInUse)
{
    auto bus = usb::Bus::createVirtual (1000, 4);     // four completion threads: completions overlap
    kmdf::Host host { *bus };
    auto device = bus->attach (std::make_shared<units::Unit> (units::UnitConfig::metraxa()));
    auto& client = host.createProcess ("racer");
    ASSERT_EQ (host.loadDriver (DriverEntry), STATUS_SUCCESS);
    const auto binding = host.plugIn (device, QTAVO_STREAM_INTERFACE);
    ASSERT_NE (binding.device, nullptr);
    const auto handle = host.open (client, *binding.device, DriverTestBed::readWrite).handle;
    ASSERT_EQ (host.deviceIoControl (client, handle, IOCTL_MAP_SHARED_BLOCK, {}, 8).status, STATUS_SUCCESS);

    for (int round = 0; round < 20; ++round)
    {
        ASSERT_EQ (host.deviceIoControl (client, handle, IOCTL_START_STREAM, DriverTestBed::bytes (0), 4).status,
                   STATUS_SUCCESS);
        std::atomic<bool> stopped { false };
        std::thread clock ([&]
                           {
                               while (! stopped.load())
                                   bus->advanceFrames (1);
                           });
        std::this_thread::sleep_for (std::chrono::microseconds (200 * (round % 5)));
        EXPECT_EQ (host.deviceIoControl (client, handle, IOCTL_STOP_STREAM, {}, 0).status, STATUS_SUCCESS);
        stopped = true;
        clock.join();
    }
    host.closeHandle (client, handle);
}

}
