// Which units the driver binds, what it tells the plug-in about them, and which it refuses.

#include "DriverTestBed.h"

#include "FaultInjection.h"

namespace
{

// One accepted unit: the name becomes the test's suffix, and the model index is what the driver
// must write into the block for this config.
struct BoundUnit
{
    const char* name;
    units::UnitConfig config;
    std::uint32_t modelIndex;
};

class BindsUnit : public DriverTest, public ::testing::WithParamInterface<BoundUnit> {};

TEST_P (BindsUnit, WritesModelAndFirmwareIntoTheBlock)
{
    auto config = GetParam().config;
    // Overwrites whatever release the config carries, so one expected firmware value serves every
    // model.
    config.releaseNumber = 0x0210;
    DriverTestBed bed (config);
    // Must stop the test on failure, because open() reaches the device through the binding's
    // pointer, which is null for a refused unit.
    ASSERT_EQ (bed.binding.status, STATUS_SUCCESS);
    ASSERT_EQ (bed.host.devicesWithInterface (GUID_DEVINTERFACE_SYNC_STREAM).size(), 1u);

    const auto* block = bed.mapBlock (bed.open());
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->modelIndex, GetParam().modelIndex);
    // The major number sits in the low half and the minor in the high half. The release's low byte
    // is read as decimal digits, so 0x0210 gives major 2 and minor 10, stored as 0x000A, not
    // 0x0010.
    EXPECT_EQ (block->firmwareVersion, 0x000A0002u);   // release 2.10
    EXPECT_EQ (block->streamRunning, 0u);
    // Binding and mapping alone must leave the unit in its idle setting.
    EXPECT_EQ (bed.unit->streamSetting(), QTAVO_STREAM_ALT_IDLE);
}

INSTANTIATE_TEST_SUITE_P (Models, BindsUnit,
                          ::testing::Values (BoundUnit { "Metraxa", units::UnitConfig::metraxa(), 0 },
                                             BoundUnit { "OstroII", units::UnitConfig::ostroII(), 1 },
                                             BoundUnit { "Kavel", units::UnitConfig::kavel(), 2 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct RefusedUnit
{
    const char* name;
    units::UnitConfig config;
    NTSTATUS expected;
};

// Starts from a config the driver binds, so the stream interface's shape is the only ground for
// refusal.
units::UnitConfig withShape (units::StreamInterfaceShape shape)
{
    auto config = units::UnitConfig::metraxa();
    config.streamInterface = shape;
    return config;
}

class RefusesUnit : public DriverTest, public ::testing::WithParamInterface<RefusedUnit> {};

TEST_P (RefusesUnit, WithConfigurationError)
{
    DriverTestBed bed (GetParam().config);
    EXPECT_EQ (static_cast<ULONG> (bed.binding.status), static_cast<ULONG> (GetParam().expected));
    EXPECT_EQ (bed.binding.device, nullptr);
    // A refused unit must publish no interface either, or a client could still find it.
    EXPECT_TRUE (bed.host.devicesWithInterface (GUID_DEVINTERFACE_SYNC_STREAM).empty());
}

// Each case changes one property of a unit that otherwise binds; the lambdas called in place do
// this for the ids, withShape() for the interface.
INSTANTIATE_TEST_SUITE_P (
    Refusals, RefusesUnit,
    ::testing::Values (
        RefusedUnit { "ProductId0013", [] { auto config = units::UnitConfig::metraxa(); config.productId = 0x0013; return config; }(),
                      STATUS_DEVICE_CONFIGURATION_ERROR },
        RefusedUnit { "OtherVendor", [] { auto config = units::UnitConfig::kavel(); config.vendorId = 0x1234; return config; }(),
                      STATUS_DEVICE_CONFIGURATION_ERROR },
        RefusedUnit { "TwoStreamingEndpoints", withShape (units::StreamInterfaceShape::twoStreamingEndpoints), STATUS_DEVICE_CONFIGURATION_ERROR },
        RefusedUnit { "ThreeSettings", withShape (units::StreamInterfaceShape::threeSettings), STATUS_DEVICE_CONFIGURATION_ERROR },
        RefusedUnit { "IdleSettingWithEndpoint", withShape (units::StreamInterfaceShape::idleSettingWithEndpoint), STATUS_DEVICE_CONFIGURATION_ERROR },
        RefusedUnit { "NotVendorClass", withShape (units::StreamInterfaceShape::notVendorClass), STATUS_DEVICE_CONFIGURATION_ERROR }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The expected status serves twice: it is handed to the injected failure and must come back as the
// binding's status.
struct AllocationFailure
{
    const char* name;
    kmdf::InjectableCall call;
    NTSTATUS expected;
};

class RefusesWithoutResources : public DriverTest, public ::testing::WithParamInterface<AllocationFailure> {};

// Without a block the device is never added, so no request can meet a device without one.
TEST_P (RefusesWithoutResources, AndFreesWhatItAllocated)
{
    // Has to be armed before the bed exists, since the bed's constructor already loads the driver
    // and plugs the unit in. The bed is destroyed when the body ends, before TearDown() reads the
    // recorded violations, so a leak at unload fails the test too.
    kmdf::failNextCall (GetParam().call, GetParam().expected);
    DriverTestBed bed;
    EXPECT_EQ (static_cast<ULONG> (bed.binding.status), static_cast<ULONG> (GetParam().expected));
    EXPECT_EQ (bed.binding.device, nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    DeviceAdd, RefusesWithoutResources,
    ::testing::Values (AllocationFailure { "Block", kmdf::InjectableCall::poolAllocation, STATUS_INSUFFICIENT_RESOURCES },
                       AllocationFailure { "DescriptorList", kmdf::InjectableCall::mdlAllocation, STATUS_INSUFFICIENT_RESOURCES },
                       AllocationFailure { "UsbTarget", kmdf::InjectableCall::usbTargetDeviceCreate, STATUS_UNSUCCESSFUL }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

}
