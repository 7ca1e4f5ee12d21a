// Leaving the working power state and losing the unit while a client streams.

#include "DriverTestBed.h"

namespace
{

using PowerTest = DriverTest;

TEST_F (PowerTest, PowerDownWhileStreamingEndsTheOwnership)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    // Planted non-zero, so the zeros expected after the power-down show that both fields were
    // cleared rather than never set.
    block->hostCode = 5;
    block->transportEvent = TRANSPORT_EVENT_STARTED;

    EXPECT_EQ (bed.host.setPowerState (bed.device(), WdfPowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ (block->streamRunning, 0u);
    EXPECT_EQ (block->sessionId, 0u);
    EXPECT_EQ (block->hostCode, 0u);
    EXPECT_EQ (block->transportEvent, 0u);
    EXPECT_EQ (bed.unit->streamSetting(), QTAVO_STREAM_ALT_IDLE);
    // In D3 even a fresh handle is refused the block; mapping has to wait for D0.
    EXPECT_EQ (bed.map (bed.open()).status, STATUS_DEVICE_NOT_READY);

    ASSERT_EQ (bed.host.setPowerState (bed.device(), WdfPowerDeviceD0), STATUS_SUCCESS);
    // The first owner's handle is still open, so the start below succeeds only if the power-down
    // itself released the stream.
    const auto other = bed.open();
    bed.mapBlock (other);
    const auto restarted = bed.start (other);
    EXPECT_EQ (restarted.status, STATUS_SUCCESS);
    // This is the second successful start on the bed: the number carries on across D3 instead of
    // beginning again.
    EXPECT_EQ (DriverTestBed::u32 (restarted.output), 2u);
}

TEST_F (PowerTest, SurpriseRemovalWhileStreamingCountsAsStopped)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);

    bed.host.surpriseRemove (bed.device());
    // Read through the mapping made before the removal, while the owner's handle is still open.
    EXPECT_EQ (block->streamRunning, 0u);
    EXPECT_EQ (block->sessionId, 0u);
    EXPECT_TRUE (bed.host.devicesWithInterface (GUID_DEVINTERFACE_SYNC_STREAM).empty());

    // The handle stays until its client closes it; control requests no longer reach a stream.
    EXPECT_EQ (bed.start (owner).status, STATUS_NO_SUCH_DEVICE);
    bed.host.closeHandle (bed.client, owner);
}

}
