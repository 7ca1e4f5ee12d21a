#pragma once

#include "Bus.h"
#include "Host.h"
#include "Unit.h"
#include "Verifier.h"

#include "QTavoProtocol.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

extern "C" DRIVER_INITIALIZE DriverEntry;

/** The driver loaded on the simulated platform, with one unit on a virtual-time bus and one
    client process. */
class DriverTestBed
{
public:
    using Handle = kmdf::Host::Handle;
    static constexpr ACCESS_MASK readWrite = FILE_READ_DATA | FILE_WRITE_DATA;

    explicit DriverTestBed (units::UnitConfig config = units::UnitConfig::metraxa());

    std::unique_ptr<usb::Bus> bus = usb::Bus::createVirtual (1000);
    kmdf::Host host { *bus };
    std::shared_ptr<units::Unit> unit;
    std::shared_ptr<usb::Device> usbDevice;
    kmdf::Host::Binding binding {};
    kmdf::Process& client;

    kmdf::DeviceNode& device() const { return *binding.device; }

    Handle open (ACCESS_MASK access = readWrite);
    Handle open (kmdf::Process& process, ACCESS_MASK access = readWrite);

    kmdf::IoResult control (Handle handle, ULONG code, std::vector<std::uint8_t> input = {}, std::size_t outputLength = 0);
    kmdf::IoResult control (kmdf::Process& process, Handle handle, ULONG code, std::vector<std::uint8_t> input = {},
                            std::size_t outputLength = 0);

    kmdf::IoResult map (Handle handle)                                 { return control (handle, IOCTL_MAP_SHARED_BLOCK, {}, 8); }
    kmdf::IoResult start (Handle handle, std::uint32_t framing = QTAVO_FRAMING_48K);
    kmdf::IoResult stop (Handle handle)                                { return control (handle, IOCTL_STOP_STREAM); }
    kmdf::IoResult readLatency (Handle handle)                         { return control (handle, IOCTL_READ_DEVICE_LATENCY, {}, 2); }

    /** Maps the block for the handle and returns the view (a test failure if that fails). */
    SharedSyncBlock* mapBlock (Handle handle);
    SharedSyncBlock* mapBlock (kmdf::Process& process, Handle handle);

    static std::uint32_t u32 (const std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t> bytes (std::uint32_t value);
};

/** Every test runs with the platform's rule checks recording; a test passes only if the driver
    broke none of them (leaks at unload included). */
class DriverTest : public ::testing::Test
{
protected:
    void TearDown() override;

    kmdf::ViolationRecorder violations;
};

std::string describe (const std::vector<kmdf::Violation>& violations);
