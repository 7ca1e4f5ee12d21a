/*
 * Whole sessions are played here in real time, with processors that claim units and an audio
 * thread or another process that feeds them. Each test first waits with untilPlaying until a unit
 * really follows, then takes something away: the owning process, the connection or the unit
 * itself. It then checks both sides, the processor's session and the stream state in the shared
 * block.
 */
#include "DeviceLinkFixture.h"

#include <signal.h>

#include <fstream>

// Units that follow a pass in real time; these run one at a time.
namespace
{
    using Result = PluginAudioProcessor::DeviceConnectResult;

    class StreamTest : public DeviceLinkTest {};
}

TEST_F (StreamTest, AProcessorInAnotherProcessKeepsItsUnit)
{
    const auto taken = plug ("metraxa");
    plug ("metraxa");

    // The real module in the host harness, playing for longer than the test needs.
    const auto script = folder + "/long_play.txt";
    // 200 bars of 4/4 at 120 bpm last 400 s, well beyond the 120 s that untilPlaying allows. The
    // temporary stream closes the file at the end of the statement, before the harness opens it.
    std::ofstream (script) << "rate 48000\nblock 512\nrealtime on\ntempo 120\nmeter 4/4\nplay 200 bars\n";
    ChildProcess harness ({ QTAVO_HOST_HARNESS_PATH, "--plugin", QTAVO_VST3_MODULE, "--script", script, "--realtime" },
                          { "QTAVO_DEVHOST_SOCKET=" + socketPath, "QTAVO_VERSION_SERVER=http://127.0.0.1:9/" });

    const BlockView view;
    // The harness must hold the first unit before the processor looks for one, or autoConnect
    // could take that unit itself.
    ASSERT_TRUE (untilPlaying (taken, 0, &harness)) << "the harness's instance plays to the first unit";

    const auto processor = makeProcessor();
    processor->autoConnect();
    EXPECT_EQ (processor->getSessionInfo().slot, 1) << "the first unit is in use";

    // SIGKILL leaves the process no chance to release its stream, so the stop awaited below cannot
    // come from its own cleanup.
    harness.kill (SIGKILL);
    harness.wait();
    EXPECT_TRUE (eventually ([&view] { return ! view[0].isStreamRunning(); })) << "a dead owner's stream stops";
    EXPECT_EQ (processor->connectDeviceLocked (0), Result::connected);
}

TEST_F (StreamTest, DisconnectEndsAPlayingUnitWithOneStopTailBeforeTheStreamStops)
{
    const auto unit = plug ("metraxa");
    const auto processor = makeProcessor();
    ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected);
    const BlockView view;

    {
        // The audio thread is joined at the end of this scope, so from then on only
        // disconnectDevice can move the write index.
        RealtimeAudio audio (*processor, 48000.0, 512);
        ASSERT_TRUE (untilPlaying (unit, 100));
    }

    ASSERT_TRUE (processor->transportPlaying.load());
    const auto before = view[0].writeIndex;
    const std::scoped_lock lock (processor->deviceSelectionMutex);
    processor->disconnectDevice (true);

    const auto after = view[0].writeIndex;
    // The mask keeps the count right when the write index has wrapped and after is smaller than
    // before.
    ASSERT_EQ ((after - before) & SHARED_RING_MASK, 96u) << "one publication of exactly the tail";

    for (std::uint32_t i = before; i != after; i = (i + 1) & SHARED_RING_MASK)
        EXPECT_EQ (view[0].ring[i], SYNC_WORD_STOP);

    EXPECT_FALSE (view[0].isStreamRunning());
    EXPECT_FALSE (watch (unit).running) << "the unit saw the stop before its stream ended";
}

TEST_F (StreamTest, AnUnpluggedUnitDropsTheSessionAndItsReturnReconnects)
{
    const auto unit = plug ("metraxa");
    const auto processor = makeProcessor (48000.0, 512);
    processor->autoConnect();
    ASSERT_TRUE (processor->getSessionInfo().connected);

    // Blocks keep running through the unplug, because it is the audio thread that notices the loss
    // and drops the session.
    RealtimeAudio audio (*processor, 48000.0, 512);
    ASSERT_TRUE (untilPlaying (unit));

    unplug (unit);
    EXPECT_TRUE (eventually ([&] { return ! processor->getSessionInfo().connected; })) << "the audio thread let go";
    // With no unit plugged in, the update must leave the processor disconnected.
    runPendingUpdate (*processor);
    EXPECT_FALSE (processor->getSessionInfo().connected);

    const auto returned = plug ("metraxa,port=1");   // the port the first unit had
    // The hot-plug handler rescans, then flags the change for the processor's update.
    EXPECT_TRUE (eventually ([&] { return processor->devicesChanged.load(); }));
    runPendingUpdate (*processor);
    ASSERT_TRUE (processor->getSessionInfo().connected) << "the saved unit came back on its port";
    // The returned unit has its own number and tick count, so more than 50 ticks prove that it
    // follows the new stream.
    EXPECT_TRUE (untilPlaying (returned, 50)) << "and plays on";
}
