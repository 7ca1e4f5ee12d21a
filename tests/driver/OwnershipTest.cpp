// Stream ownership across handles, the session id, and the handles' views of the block.

#include "EngineAccess.h"

#include <random>
#include <thread>

namespace
{

using OwnershipTest = DriverTest;

/** The owner's host plays: its transport's start, then a tick in every 48 words, until the unit
    follows it. */
void playUntilTheUnitRuns (DriverTestBed& bed, SharedSyncBlock& block)
{
    block.targetFill = 1024;
    for (ULONG i = 0; i < 2048; ++i)
        block.ring[(block.writeIndex + i) & SHARED_RING_MASK] = i == 0 ? SYNC_WORD_START : (i % 48 == 0 ? SYNC_WORD_KIND_TICK : 0);
    block.writeIndex = (block.writeIndex + 2048) & SHARED_RING_MASK;
    bed.bus->advanceFrames (80);   // the words go out with the first packets refilled, 48 frames on
    ASSERT_TRUE (bed.unit->sink().followed().running);
}

std::size_t packetsHeard (const DriverTestBed& bed) { return bed.unit->sink().packets().size(); }

TEST_F (OwnershipTest, OwnerCleanupReleasesTheStreamAtOnce)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    const auto other = bed.open();
    bed.mapBlock (other);

    const auto first = bed.start (owner);
    ASSERT_EQ (first.status, STATUS_SUCCESS);
    EXPECT_EQ (bed.start (other).status, STATUS_DEVICE_BUSY);
    EXPECT_EQ (bed.stop (other).status, STATUS_ACCESS_DENIED);
    EXPECT_EQ (bed.unit->streamSetting(), QTAVO_STREAM_ALT_STREAMING);

    const auto otherBlock = bed.mapBlock (bed.open());   // a third view, still mapped after the owner goes
    bed.host.closeHandle (bed.client, owner);
    EXPECT_EQ (otherBlock->streamRunning, 0u);
    EXPECT_EQ (otherBlock->sessionId, 0u);
    EXPECT_FALSE (bed.client.hasViewAt (block));

    const auto second = bed.start (other);
    ASSERT_EQ (second.status, STATUS_SUCCESS);
    EXPECT_EQ (DriverTestBed::u32 (second.output), DriverTestBed::u32 (first.output) + 1);
}

TEST_F (OwnershipTest, RefusedStartsAndStopsLeaveTheRunningStreamAlone)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    const auto started = bed.start (owner);
    ASSERT_EQ (started.status, STATUS_SUCCESS);
    block->hostCode = 7u;

    EXPECT_EQ (bed.start (owner).status, STATUS_DEVICE_BUSY);
    const auto bystander = bed.open();
    bed.mapBlock (bystander);
    EXPECT_EQ (bed.stop (bystander).status, STATUS_ACCESS_DENIED);

    EXPECT_EQ (block->streamRunning, 1u);
    EXPECT_EQ (block->sessionId, DriverTestBed::u32 (started.output));
    EXPECT_EQ (block->hostCode, 7u);
    EXPECT_EQ (bed.unit->streamSetting(), QTAVO_STREAM_ALT_STREAMING);
}

TEST_F (OwnershipTest, StartAndStopResetTheWordsTheyOwn)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    block->writeIndex = 5;
    block->readIndex = 8190;
    block->hostCode = 7;
    block->transportEvent = TRANSPORT_EVENT_STARTED;
    block->blockSizeRequestId = 3;
    block->blockSizeRequestEcho = 3;
    block->blockSizeRequestOffset = 12;
    block->transportRunning = 1;
    block->targetFill = 480;
    EXPECT_EQ (SHARED_RING_USED (block->writeIndex, block->readIndex), 7u);

    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    EXPECT_EQ (block->readIndex, 5u);
    EXPECT_EQ (block->hostCode, 0u);
    EXPECT_EQ (block->transportEvent, 0u);
    EXPECT_EQ (block->blockSizeRequestId, 0u);
    EXPECT_EQ (block->blockSizeRequestOffset, 0u);
    EXPECT_EQ (block->transportRunning, 0u);
    EXPECT_EQ (block->targetFill, 480u);   // the plug-in's own word

    block->hostCode = 5;
    block->blockSizeRequestId = 9;
    block->transportRunning = 1;
    ASSERT_EQ (bed.stop (owner).status, STATUS_SUCCESS);
    EXPECT_EQ (block->streamRunning, 0u);
    EXPECT_EQ (block->sessionId, 0u);
    EXPECT_EQ (block->hostCode, 0u);
    EXPECT_EQ (block->blockSizeRequestId, 0u);
    EXPECT_EQ (block->transportRunning, 0u);
}

TEST_F (OwnershipTest, SessionIdComesFromTheDriverNotFromTheBlock)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);

    ASSERT_EQ (DriverTestBed::u32 (bed.start (owner).output), 1u);
    ASSERT_EQ (bed.stop (owner).status, STATUS_SUCCESS);
    block->sessionId = 0xFFFFFFFFu;     // what a client may scribble

    const auto next = bed.start (owner);
    EXPECT_EQ (DriverTestBed::u32 (next.output), 2u);
    EXPECT_EQ (block->sessionId, 2u);
}

TEST_F (OwnershipTest, SessionIdAfterTheLastValueIsOne)
{
    DriverTestBed bed;
    DeviceGetContext (kmdf::Host::frameworkDevice (bed.device()))->sessionCounter = 0xFFFFFFFFu;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);

    EXPECT_EQ (DriverTestBed::u32 (bed.start (owner).output), 1u);
    EXPECT_EQ (block->sessionId, 1u);
}

TEST_F (OwnershipTest, EveryHandleGetsItsOwnViewOfTheSameMemory)
{
    DriverTestBed bed;
    const auto first = bed.open();
    auto* firstView = bed.mapBlock (first);
    auto* secondView = bed.mapBlock (bed.open());
    ASSERT_NE (firstView, secondView);

    firstView->ring[5] = 0x1234;
    EXPECT_EQ (secondView->ring[5], 0x1234);
    EXPECT_EQ (bed.map (first).status, STATUS_ADDRESS_ALREADY_ASSOCIATED);
    EXPECT_EQ (bed.client.viewCount(), 2u);
}

TEST_F (OwnershipTest, ViewIsUnmappedInTheProcessThatMadeIt)
{
    DriverTestBed bed;
    auto& other = bed.host.createProcess ("inheritor");
    const auto handle = bed.open();
    auto* view = bed.mapBlock (handle);
    ASSERT_TRUE (bed.client.hasViewAt (view));

    // The last handle is closed in another process (an inherited handle, say).
    bed.host.closeHandle (other, handle);

    EXPECT_EQ (bed.client.viewCount(), 0u);
    EXPECT_EQ (bed.client.references(), 0);
}

// Run under the thread sanitizer too: the start's look at the handle's view races the cleanup.
TEST_F (OwnershipTest, StartRacingTheOwnersCleanupNeverLeavesAClosedHandleOwning)
{
    DriverTestBed bed;
    const auto observer = bed.open();
    auto* block = bed.mapBlock (observer);

    for (int round = 0; round < 50; ++round)
    {
        const auto racer = bed.open();
        bed.mapBlock (racer);
        std::jthread starter ([&] { bed.start (racer); });
        bed.host.closeHandle (bed.client, racer);
        starter.join();

        ASSERT_EQ (block->streamRunning, 0u) << "round " << round;
        ASSERT_EQ (deviceContextOf (bed)->streamOwner, nullptr) << "round " << round;
    }
}

// The owner's process dies while its host plays: its handle's cleanup ends the ownership at once,
// and the unit hears a stop before the stream ends, also when another handle starts at once.
struct GoneOwnerCase
{
    const char* name;
    bool successorStartsAtOnce;
};

class GoneOwnerTest : public DriverTest, public ::testing::WithParamInterface<GoneOwnerCase> {};

TEST_P (GoneOwnerTest, TheUnitHearsAStop)
{
    DriverTestBed bed;
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    playUntilTheUnitRuns (bed, *block);
    const auto* watcher = bed.mapBlock (bed.open());

    bed.host.closeHandle (bed.client, owner);
    EXPECT_EQ (watcher->streamRunning, 0u);
    EXPECT_EQ (watcher->sessionId, 0u);
    if (GetParam().successorStartsAtOnce)
    {
        const auto successor = bed.open();
        bed.mapBlock (successor);
        EXPECT_EQ (bed.start (successor).status, STATUS_SUCCESS);
    }
    bed.bus->advanceFrames (64);

    EXPECT_FALSE (bed.unit->sink().followed().running);
    const auto heard = packetsHeard (bed);
    bed.bus->advanceFrames (8);
    EXPECT_EQ (packetsHeard (bed) > heard, GetParam().successorStartsAtOnce) << "only a successor's stream runs on";
}

INSTANTIATE_TEST_SUITE_P (Cases, GoneOwnerTest,
                          ::testing::Values (GoneOwnerCase { "NoSuccessor", false }, GoneOwnerCase { "SuccessorStartsAtOnce", true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Any handle that may write can map the block: a second process scribbling every control word
// while the host plays stops nothing for good. Once the host is gone, the unit has heard a stop and
// the next client finds the unit's words and a stopped stream in the block.
TEST_F (OwnershipTest, AClientScribblingTheControlWordsLeavesASoundBlockOnceTheOwnerGoes)
{
    auto config = units::UnitConfig::ostroII();
    config.releaseNumber = 0x0210;
    DriverTestBed bed (config);
    const auto owner = bed.open();
    auto* block = bed.mapBlock (owner);
    ASSERT_EQ (bed.start (owner).status, STATUS_SUCCESS);
    playUntilTheUnitRuns (bed, *block);

    auto& scribbler = bed.host.createProcess ("scribbler");
    const auto scribbling = bed.open (scribbler);
    auto* scribbled = bed.mapBlock (scribbler, scribbling);
    std::mt19937 random (28);
    for (int frame = 0; frame < 200; ++frame)
    {
        for (auto* word = &scribbled->writeIndex; word <= &scribbled->transportRunning; ++word)
            *word = static_cast<std::uint32_t> (random());
        bed.bus->advanceFrames (1);
    }
    bed.host.closeHandle (scribbler, scribbling);
    bed.host.closeHandle (bed.client, owner);
    bed.bus->advanceFrames (64);

    EXPECT_FALSE (bed.unit->sink().followed().running);
    const auto next = bed.open();
    const auto* found = bed.mapBlock (next);
    EXPECT_EQ (found->modelIndex, static_cast<std::uint32_t> (DeviceModel::ostroII));
    EXPECT_EQ (found->firmwareVersion, 0x000A0002u);
    EXPECT_EQ (found->streamRunning, 0u);
    EXPECT_EQ (found->sessionId, 0u);
    EXPECT_EQ (bed.start (next).status, STATUS_SUCCESS);
}

}
