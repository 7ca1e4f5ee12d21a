// The sixteen rotating transfers: their first frames and lengths, late frames, and a stream whose
// transfers all fail.

#include "EngineAccess.h"

namespace
{

using TransferRotationTest = DriverTest;

// One row for each framing: the expected word count of the sixteen packets on frames 1032 to 1047,
// where frame 1039 alone may differ.
struct FirstFramesCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only characters that GoogleTest accepts there.
    const char* name;
    std::uint32_t framing;
    std::uint16_t words;          // every packet but the one for frame 1039
    // At 44.1 words a frame, nine packets of 44 and one of 45 make 441 words in ten frames. The
    // checked window holds one such longer packet.
    std::uint16_t wordsAt1039;
};

class FirstFramesTest : public DriverTest, public ::testing::WithParamInterface<FirstFramesCase> {};

TEST_P (FirstFramesTest, SixteenTransfersStartThirtyTwoFramesAhead)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    bed.mapBlock (owner);
    ASSERT_EQ (bed.bus->currentFrame(), 1000u);
    ASSERT_EQ (bed.start (owner, GetParam().framing).status, STATUS_SUCCESS);

    // Starting at frame 1000 with a lead of 32 puts the first packet on 1032. 48 frames bring the
    // bus to 1048, just past the sixteenth packet on 1047.
    bed.bus->advanceFrames (48);

    const auto packets = bed.unit->sink().packets();
    // Fatal on purpose: the loop indexes packets 0 to 15 and would read past the end of a shorter
    // list.
    ASSERT_GE (packets.size(), 16u);
    for (std::uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (packets[i].frame, 1032 + i);
        EXPECT_EQ (packets[i].words, packets[i].frame == 1039 ? GetParam().wordsAt1039 : GetParam().words) << packets[i].frame;
    }
    bed.stop (owner);
}

INSTANTIATE_TEST_SUITE_P (Framing, FirstFramesTest,
                          ::testing::Values (FirstFramesCase { "f48k", QTAVO_FRAMING_48K, 48, 48 },
                                             FirstFramesCase { "f44k1", QTAVO_FRAMING_44K1, 44, 45 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

struct LateCase
{
    const char* name;
    // The frame number last handed out, so the next transfer would take the one after it. With the
    // bus at 2000 and a lead of 32, the next start is 2032 and the value expected here is 2031.
    std::uint32_t lastStartFrame;      // when the late completion arrives at frame 2000
    std::uint32_t expectedLastStart;
    bool resets;
};

class LateFrameTest : public DriverTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P (LateFrameTest, MovesTheScheduleForwardOnly)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    bed.bus->advanceFrames (1000);
    ASSERT_EQ (bed.bus->currentFrame(), 2000u);

    auto* context = deviceContextOf (bed);
    context->tracking.lastStartFrame = GetParam().lastStartFrame;
    // Cleared beforehand, so that a set flag or status below can only come from the direct call.
    // No frame is advanced in between, which keeps the running stream from changing them.
    block->resyncing = 0;
    block->syncStatus = 0;
    block->blockSizeRequestId = 9;

    EXPECT_EQ (ResyncStartFrame (context), STATUS_SUCCESS);
    EXPECT_EQ (context->tracking.lastStartFrame, GetParam().expectedLastStart);
    EXPECT_EQ (block->resyncing, GetParam().resets ? 1u : 0u);
    EXPECT_EQ (block->syncStatus, GetParam().resets ? SYNC_STATUS_TRACKING_RESET : 0u);
    // The request id is echoed only when the tracking resets. The cases that leave the schedule
    // alone must leave the acknowledgement at 0.
    EXPECT_EQ (block->blockSizeRequestAck, GetParam().resets ? 9u : 0u);
    bed.stop (owner);
}

// The wrap case needs a comparison by wrapped difference: 2031 - 0xFFFFFFF0 is 2047 in 32 bits, so
// the old frame is behind. A plain unsigned comparison would take it for far ahead and leave it.
INSTANTIATE_TEST_SUITE_P (Arithmetic, LateFrameTest,
                          ::testing::Values (LateCase { "Behind", 1990, 2031, true },
                                             LateCase { "AlreadyThere", 2031, 2031, false },
                                             LateCase { "Ahead", 2040, 2040, false },
                                             LateCase { "AcrossTheWrap", 0xFFFFFFF0u, 2031, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (TransferRotationTest, LateCompletionLeavesAGapAndResynchronises)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    bed.bus->advanceFrames (100);
    block->resyncing = 0;

    bed.usbDevice->injectFault (QTAVO_STREAM_ENDPOINT, { USBD_STATUS_ISO_NOT_ACCESSED_LATE, std::nullopt,
                                                         USBD_STATUS_ISO_NOT_ACCESSED_LATE });
    bed.bus->advanceFrames (100);

    EXPECT_EQ (block->resyncing, 1u);
    EXPECT_EQ (block->syncStatus, SYNC_STATUS_TRACKING_RESET);
    // The late packet is lost and its refill goes 32 frames ahead of its completion: the 17 frames
    // in between carry nothing.
    const auto packets = bed.unit->sink().packets();
    std::uint32_t longestGap = 0;
    for (std::size_t i = 1; i < packets.size(); ++i)
        longestGap = std::max (longestGap, packets[i].frame - packets[i - 1].frame);
    // Counted as a difference of frame numbers, so 17 empty frames give 18. The lost packet alone
    // makes a difference of just 2 between its neighbours, which is why the longest gap is the one
    // checked.
    EXPECT_EQ (longestGap, 18u);
    EXPECT_EQ (block->streamRunning, 1u);
    bed.stop (owner);
}

TEST_F (TransferRotationTest, StreamWhoseTransfersAllFailIsShownStopped)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    // One fault for each of the sixteen transfers, so none is left to keep the stream going.
    for (int i = 0; i < 16; ++i)
        bed.usbDevice->injectFault (QTAVO_STREAM_ENDPOINT, { USBD_STATUS_STALL_PID, std::nullopt, USBD_STATUS_STALL_PID });
    const auto started = bed.start (owner);
    // The start itself succeeds, because the failures show only as the transfers complete. 60
    // frames cover the lead of 32 and all sixteen first frames.
    ASSERT_EQ (started.status, STATUS_SUCCESS);
    bed.bus->advanceFrames (60);

    EXPECT_EQ (block->streamRunning, 0u);
    EXPECT_TRUE (bed.unit->sink().packets().empty());

    // The owner still stops it, and the next start streams again.
    EXPECT_EQ (bed.stop (owner).status, STATUS_SUCCESS);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    bed.bus->advanceFrames (60);
    EXPECT_EQ (block->streamRunning, 1u);
    // The sink was still empty before the second start, so these packets can only come from the
    // new stream.
    EXPECT_FALSE (bed.unit->sink().packets().empty());
    bed.stop (owner);
}

TEST_F (TransferRotationTest, OneFailingTransferLeavesTheOthersRunning)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    bed.bus->advanceFrames (50);
    bed.usbDevice->injectFault (QTAVO_STREAM_ENDPOINT, { USBD_STATUS_ENDPOINT_HALTED, std::nullopt, USBD_STATUS_ENDPOINT_HALTED });
    // Four full turns of sixteen. If the failed transfer's place in the rotation stayed empty,
    // about four frames would be missing instead of one.
    bed.bus->advanceFrames (64);

    // Only the failed packet's frame is missing: the other fifteen go on, on consecutive frames.
    const auto packets = bed.unit->sink().packets();
    ASSERT_FALSE (packets.empty());
    const auto spanned = packets.back().frame - packets.front().frame + 1;
    EXPECT_EQ (spanned - packets.size(), 1u);
    // The newest packet may trail the bus by two frames at most, which shows that the stream is
    // still running and did not end soon after the fault.
    EXPECT_GE (packets.back().frame + 2, bed.bus->currentFrame());
    EXPECT_EQ (block->streamRunning, 1u);
    bed.stop (owner);
}

TEST_F (TransferRotationTest, TargetFillChangeResetsTheTrackingInTheSameFrame)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    block->targetFill = 256;
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    // Past the lead of 32, so transfers are already completing and being refilled when the target
    // changes.
    bed.bus->advanceFrames (40);
    block->resyncing = 0;
    block->syncStatus = 0;
    block->blockSizeRequestId = 5;

    block->targetFill = 512;
    // A single frame is all the driver gets to notice the new target, reset the tracking and echo
    // request id 5.
    bed.bus->advanceFrames (1);

    EXPECT_EQ (block->resyncing, 1u);
    EXPECT_EQ (block->syncStatus, SYNC_STATUS_TRACKING_RESET);
    EXPECT_EQ (block->blockSizeRequestAck, 5u);
    bed.stop (owner);
}

}
