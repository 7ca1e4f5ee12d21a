/*
 * Sets up the simulated driver stack and wraps requests to it for the tests. Construction loads
 * the driver and plugs the unit in, leaving the outcome in the binding; handles can be opened only
 * if that succeeded. The overloads without a process act for the bed's own client, and requests
 * funnel into one control() that calls the host.
 */
#include "DriverTestBed.h"

#include <cstring>

// The bus and host are declared before these members and so already exist when the unit is
// attached and the client created.
DriverTestBed::DriverTestBed (units::UnitConfig config)
    : unit (std::make_shared<units::Unit> (std::move (config))),
      usbDevice (bus->attach (unit)),
      client (host.createProcess ("client"))
{
    EXPECT_EQ (host.loadDriver (DriverEntry), STATUS_SUCCESS);
    // Not checked here, because tests of refused units need the failing status.
    binding = host.plugIn (usbDevice, QTAVO_STREAM_INTERFACE);
}

DriverTestBed::Handle DriverTestBed::open (ACCESS_MASK access)
{
    return open (client, access);
}

DriverTestBed::Handle DriverTestBed::open (kmdf::Process& process, ACCESS_MASK access)
{
    const auto opened = host.open (process, device(), access);
    EXPECT_EQ (opened.status, STATUS_SUCCESS);
    return opened.handle;
}

kmdf::IoResult DriverTestBed::control (Handle handle, ULONG code, std::vector<std::uint8_t> input, std::size_t outputLength)
{
    return control (client, handle, code, std::move (input), outputLength);
}

kmdf::IoResult DriverTestBed::control (kmdf::Process& process, Handle handle, ULONG code, std::vector<std::uint8_t> input,
                                       std::size_t outputLength)
{
    return host.deviceIoControl (process, handle, code, input, outputLength);
}

kmdf::IoResult DriverTestBed::start (Handle handle, std::uint32_t framing)
{
    return control (handle, IOCTL_START_STREAM, bytes (framing), 4);
}

SharedSyncBlock* DriverTestBed::mapBlock (Handle handle)
{
    return mapBlock (client, handle);
}

SharedSyncBlock* DriverTestBed::mapBlock (kmdf::Process& process, Handle handle)
{
    const auto mapped = control (process, handle, IOCTL_MAP_SHARED_BLOCK, {}, 8);
    EXPECT_EQ (mapped.status, STATUS_SUCCESS);
    EXPECT_EQ (mapped.information, 8u);
    // Without a full address there is nothing to convert, so callers must check for null.
    if (mapped.output.size() != 8)
        return nullptr;
    std::uint64_t address = 0;
    std::memcpy (&address, mapped.output.data(), 8);
    return reinterpret_cast<SharedSyncBlock*> (address);
}

std::uint32_t DriverTestBed::u32 (const std::vector<std::uint8_t>& data)
{
    std::uint32_t value = 0;
    // Shorter output fills only the first bytes and the rest stay zero: on a little-endian
    // machine, { 0x34, 0x12 } gives 0x1234.
    std::memcpy (&value, data.data(), std::min<std::size_t> (4, data.size()));
    return value;
}

std::vector<std::uint8_t> DriverTestBed::bytes (std::uint32_t value)
{
    std::vector<std::uint8_t> data (4);
    std::memcpy (data.data(), &value, 4);
    return data;
}

std::string describe (const std::vector<kmdf::Violation>& violations)
{
    std::string text;
    for (const auto& violation : violations)
        text += std::string (kmdf::ruleName (violation.rule)) + ": " + violation.detail + "\n";
    return text;
}

void DriverTest::TearDown()
{
    // Runs after the test body, when a bed local to it has already been torn down.
    EXPECT_TRUE (violations.violations().empty()) << describe (violations.violations());
}
