// Every row of the control codes' status tables: one case per row, in the order the driver tests
// them, each arranged so that the rows above it pass.

#include "DriverTestBed.h"

#include "FaultInjection.h"

#include <functional>

namespace
{

using Handle = DriverTestBed::Handle;

// One control request and the completion it must end in. The members with defaults come last so
// that plain rows can leave them out. A row that needs a later one must spell out those before it,
// as StopIdleSelectionFails gives 0, a unit and UserMode to reach its afterwards.
struct StatusRow
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    ULONG code;
    // Runs once the driver is bound and returns the handle the request is sent on, which need not
    // be the one that owns the stream.
    std::function<Handle (DriverTestBed&)> arrange;
    std::vector<std::uint8_t> input;
    // The too-short rows offer one byte less than the length that succeeds: 7 against 8 for the
    // map, 3 against 4 for the start, 1 against 2 for the latency.
    std::size_t outputLength;
    NTSTATUS expected;
    // Bytes reported as returned; failing rows keep the 0, so a failure that still reports a
    // length is caught.
    ULONG_PTR information = 0;
    // The bed is built from this before arrange runs, so a trait of the unit itself belongs here
    // and not in arrange.
    units::UnitConfig unit = units::UnitConfig::metraxa();
    KPROCESSOR_MODE requestor = UserMode;
    std::function<void (DriverTestBed&, Handle)> afterwards = nullptr;   // what else the row's status means
};

Handle opened (DriverTestBed& bed)  { return bed.open(); }
Handle mapped (DriverTestBed& bed)  { const auto handle = bed.open(); bed.mapBlock (handle); return handle; }
// Each of these three helpers builds on the one before. Calling owning and then mapped on the same
// bed gives a second handle with its own view beside the owner. The check is an EXPECT because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value.
Handle owning (DriverTestBed& bed)  { const auto handle = mapped (bed); EXPECT_EQ (bed.start (handle).status, STATUS_SUCCESS); return handle; }

// Arranges first and arms the failure afterwards; the other way round, a call made while
// arranging, such as the map request inside mapped, could use up the failure meant for the request
// under test.
template <typename Arrange>
std::function<Handle (DriverTestBed&)> failingNext (kmdf::InjectableCall call, NTSTATUS status, Arrange arrange)
{
    // Captures by copy, since the returned function is kept in the table long after these
    // parameters are gone.
    return [=] (DriverTestBed& bed) { const auto handle = arrange (bed); kmdf::failNextCall (call, status); return handle; };
}

// Has to stay above the table: objects at namespace scope in one source file are initialized in
// the order they are defined, and the rows copy this one.
const auto framing48k = DriverTestBed::bytes (QTAVO_FRAMING_48K);

units::UnitConfig unitWithLatency (units::LatencyReply reply)
{
    auto config = units::UnitConfig::ostroII();
    config.latency = reply;
    return config;
}

// Several rows share a status, so a badly arranged row can pass for the wrong reason:
// StopReadOnlyHandle and StopNotOwner both expect STATUS_ACCESS_DENIED, and only the access and
// the view of their handles tell them apart. The expected status is also not always the injected
// one: MapRaises injects STATUS_INSUFFICIENT_RESOURCES and expects STATUS_ACCESS_VIOLATION.
const StatusRow rows[] = {
    // IOCTL_MAP_SHARED_BLOCK
    { "MapPoweredDown", IOCTL_MAP_SHARED_BLOCK,
      [] (DriverTestBed& bed) { const auto handle = bed.open(); bed.host.setPowerState (bed.device(), WdfPowerDeviceD3); return handle; },
      {}, 8, STATUS_DEVICE_NOT_READY },
    { "MapReadOnlyHandle", IOCTL_MAP_SHARED_BLOCK, [] (DriverTestBed& bed) { return bed.open (FILE_READ_DATA); }, {}, 8, STATUS_ACCESS_DENIED },
    { "MapForKernelRequestor", IOCTL_MAP_SHARED_BLOCK, opened, {}, 8, STATUS_INVALID_DEVICE_REQUEST, 0,
      units::UnitConfig::metraxa(), KernelMode },
    { "MapHandleCleanedUp", IOCTL_MAP_SHARED_BLOCK,
      [] (DriverTestBed& bed) { const auto handle = bed.open(); bed.host.cleanup (bed.client, handle); return handle; },
      {}, 8, STATUS_FILE_CLOSED },
    { "MapSecondTime", IOCTL_MAP_SHARED_BLOCK, mapped, {}, 8, STATUS_ADDRESS_ALREADY_ASSOCIATED },
    { "MapOutputTooShort", IOCTL_MAP_SHARED_BLOCK, opened, {}, 7, STATUS_BUFFER_TOO_SMALL },
    { "MapOutputNotTaken", IOCTL_MAP_SHARED_BLOCK,
      failingNext (kmdf::InjectableCall::requestRetrieveOutputBuffer, STATUS_UNSUCCESSFUL, opened), {}, 8, STATUS_UNSUCCESSFUL },
    { "MapRaises", IOCTL_MAP_SHARED_BLOCK,
      failingNext (kmdf::InjectableCall::mapLockedPagesRaises, STATUS_INSUFFICIENT_RESOURCES, opened), {}, 8, STATUS_ACCESS_VIOLATION },
    { "MapReturnsNoAddress", IOCTL_MAP_SHARED_BLOCK,
      failingNext (kmdf::InjectableCall::mapLockedPagesReturnsNull, STATUS_UNSUCCESSFUL, opened), {}, 8, STATUS_INSUFFICIENT_RESOURCES },
    { "MapSucceeds", IOCTL_MAP_SHARED_BLOCK, opened, {}, 8, STATUS_SUCCESS, 8 },

    // IOCTL_START_STREAM
    { "StartReadOnlyHandle", IOCTL_START_STREAM, [] (DriverTestBed& bed) { return bed.open (FILE_READ_DATA); },
      framing48k, 4, STATUS_ACCESS_DENIED },
    { "StartWithoutView", IOCTL_START_STREAM, opened, framing48k, 4, STATUS_INVALID_DEVICE_STATE },
    { "StartInputTooShort", IOCTL_START_STREAM, mapped, { 0, 0, 0 }, 4, STATUS_BUFFER_TOO_SMALL },
    { "StartInputNotTaken", IOCTL_START_STREAM,
      failingNext (kmdf::InjectableCall::requestRetrieveInputBuffer, STATUS_UNSUCCESSFUL, mapped), framing48k, 4, STATUS_UNSUCCESSFUL },
    { "StartFramingTwo", IOCTL_START_STREAM, mapped, DriverTestBed::bytes (2), 4, STATUS_INVALID_PARAMETER },
    { "StartOutputTooShort", IOCTL_START_STREAM, mapped, framing48k, 3, STATUS_BUFFER_TOO_SMALL },
    { "StartOutputNotTaken", IOCTL_START_STREAM,
      failingNext (kmdf::InjectableCall::requestRetrieveOutputBuffer, STATUS_UNSUCCESSFUL, mapped), framing48k, 4, STATUS_UNSUCCESSFUL },
    { "StartWhileAnotherHandleOwns", IOCTL_START_STREAM,
      [] (DriverTestBed& bed) { owning (bed); return mapped (bed); }, framing48k, 4, STATUS_DEVICE_BUSY },
    { "StartWhileItselfOwns", IOCTL_START_STREAM, owning, framing48k, 4, STATUS_DEVICE_BUSY },
    { "StartSelectionFails", IOCTL_START_STREAM,
      [] (DriverTestBed& bed) { const auto handle = mapped (bed); bed.usbDevice->failNextSelection (USBD_STATUS_NO_BANDWIDTH); return handle; },
      framing48k, 4, STATUS_UNSUCCESSFUL },
    { "StartStreamingPipeMissing", IOCTL_START_STREAM, mapped, framing48k, 4, STATUS_DEVICE_CONFIGURATION_ERROR, 0,
      [] { auto config = units::UnitConfig::kavel(); config.streamInterface = units::StreamInterfaceShape::streamingEndpointIsIn; return config; }() },
    { "StartSucceeds", IOCTL_START_STREAM, mapped, DriverTestBed::bytes (QTAVO_FRAMING_44K1), 4, STATUS_SUCCESS, 4 },

    // IOCTL_STOP_STREAM
    { "StopReadOnlyHandle", IOCTL_STOP_STREAM, [] (DriverTestBed& bed) { owning (bed); return bed.open (FILE_READ_DATA); },
      {}, 0, STATUS_ACCESS_DENIED },
    { "StopWithoutView", IOCTL_STOP_STREAM, [] (DriverTestBed& bed) { owning (bed); return bed.open(); }, {}, 0, STATUS_INVALID_DEVICE_STATE },
    { "StopNotOwner", IOCTL_STOP_STREAM, [] (DriverTestBed& bed) { owning (bed); return mapped (bed); }, {}, 0, STATUS_ACCESS_DENIED },
    { "StopIdleSelectionFails", IOCTL_STOP_STREAM,
      [] (DriverTestBed& bed) { const auto handle = owning (bed); bed.usbDevice->failNextSelection (USBD_STATUS_NOT_SUPPORTED); return handle; },
      {}, 0, STATUS_NOT_SUPPORTED, 0, units::UnitConfig::metraxa(), UserMode,
      [] (DriverTestBed& bed, Handle handle) { EXPECT_EQ (bed.start (handle).status, STATUS_SUCCESS) << "the failed stop ended the ownership"; } },
    { "StopSucceeds", IOCTL_STOP_STREAM, owning, {}, 0, STATUS_SUCCESS },

    // IOCTL_READ_DEVICE_LATENCY
    { "LatencyOutputNotTaken", IOCTL_READ_DEVICE_LATENCY,
      failingNext (kmdf::InjectableCall::requestRetrieveOutputMemory, STATUS_UNSUCCESSFUL, opened), {}, 2, STATUS_UNSUCCESSFUL },
    { "LatencyOutputTooShort", IOCTL_READ_DEVICE_LATENCY, opened, {}, 1, STATUS_BUFFER_TOO_SMALL },
    { "LatencyRequestNotCreated", IOCTL_READ_DEVICE_LATENCY,
      failingNext (kmdf::InjectableCall::requestCreate, STATUS_INSUFFICIENT_RESOURCES, opened), {}, 2, STATUS_INSUFFICIENT_RESOURCES },
    { "LatencyStalled", IOCTL_READ_DEVICE_LATENCY, opened, {}, 2, STATUS_NOT_SUPPORTED, 0, unitWithLatency (units::LatencyReply::stall()) },
    { "LatencyEndpointHalted", IOCTL_READ_DEVICE_LATENCY,
      [] (DriverTestBed& bed) { bed.usbDevice->setEndpointHalted (0, true); return bed.open(); }, {}, 2, STATUS_NOT_SUPPORTED },
    { "LatencyDeviceNotResponding", IOCTL_READ_DEVICE_LATENCY,
      [] (DriverTestBed& bed) { bed.usbDevice->injectFault (0, { USBD_STATUS_DEV_NOT_RESPONDING, {}, USBD_STATUS_SUCCESS }); return bed.open(); },
      {}, 2, STATUS_UNSUCCESSFUL },
    { "LatencyShortAnswer", IOCTL_READ_DEVICE_LATENCY, opened, {}, 2, STATUS_DEVICE_DATA_ERROR, 0,
      unitWithLatency ({ units::LatencyReply::Kind::value, 7, 1 }) },
    { "LatencySucceedsWithoutView", IOCTL_READ_DEVICE_LATENCY, opened, {}, 2, STATUS_SUCCESS, 2 },

    // Anything else
    { "UnknownCode", 0x80002018u, mapped, {}, 8, STATUS_INVALID_DEVICE_REQUEST },
};

// DriverTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StatusTableTest : public DriverTest, public ::testing::WithParamInterface<StatusRow> {};

TEST_P (StatusTableTest, CompletesWithTheRowsStatus)
{
    const auto& row = GetParam();
    // A new bed for each row, so no handle, view or stream ownership carries over from another
    // row.
    DriverTestBed bed (row.unit);
    // Also holds for StartStreamingPipeMissing: its unit must bind normally, and the missing pipe
    // shows only at the start request.
    ASSERT_EQ (bed.binding.status, STATUS_SUCCESS);

    const auto handle = row.arrange (bed);
    // Sent through the host and not through the bed's own start and stop, so that a row can choose
    // the raw lengths and the requestor mode.
    const auto result = bed.host.deviceIoControl (bed.client, handle, row.code, row.input, row.outputLength, row.requestor);

    EXPECT_EQ (static_cast<ULONG> (result.status), static_cast<ULONG> (row.expected));
    EXPECT_EQ (result.information, row.information);
    // Calling an empty std::function would throw. The one row that sets this starts the stream
    // again on the same handle, which would give STATUS_DEVICE_BUSY if the failed stop had left
    // the ownership in place.
    if (row.afterwards)
        row.afterwards (bed, handle);
}

INSTANTIATE_TEST_SUITE_P (ControlCodes, StatusTableTest, ::testing::ValuesIn (rows),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

}
