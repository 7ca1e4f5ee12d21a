#include "DeviceLinkFixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace
{
    using ConnectionTest = DeviceLinkTest;
    using Result = PluginAudioProcessor::DeviceConnectResult;
}

TEST_F (ConnectionTest, AClaimPublishesTheSessionAndEverythingTheEditorShows)
{
    plug ("metraxa,firmware=0x0102,label=B2");
    const auto processor = makeProcessor();

    ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected);

    const auto session = processor->getSessionInfo();
    EXPECT_TRUE (session.connected);
    EXPECT_EQ (session.slot, 0);
    const BlockView view;
    EXPECT_EQ (session.sessionId, view[0].getSessionId());
    EXPECT_TRUE (view[0].isStreamRunning());
    EXPECT_EQ (view[0].hostCode, static_cast<std::uint32_t> (processor->toDeviceHostCode()));

    EXPECT_EQ (processor->savedDeviceId, processor->deviceManager->getSlotId (0));
    EXPECT_EQ (processor->savedDeviceType, DeviceModel::metraxa);
    EXPECT_EQ (processor->connectedDeviceModel.load(), DeviceModel::metraxa);
    EXPECT_EQ (processor->maxTempo.load(), 400.0);
    EXPECT_TRUE (processor->hostCodePending);
    EXPECT_EQ (processor->getBottomBand()->text, "Metraxa - FW 1.2");

    std::uint16_t major = 0, minor = 0;
    EXPECT_TRUE (processor->readFirmwareVersion (0, major, minor));
    EXPECT_EQ (major, 1);
    EXPECT_EQ (minor, 2);
    EXPECT_FALSE (processor->readFirmwareVersion (8, major, minor));
    EXPECT_TRUE (processor->isDeviceResyncing (8));
    EXPECT_TRUE (processor->isDeviceResyncing (3)) << "no device there";

    EXPECT_TRUE (eventually ([&] { return processor->getConnectedDeviceLabel() == "B2"; })) << "the poller asks the unit";

    processor->forgetDevice();
    EXPECT_FALSE (processor->getSessionInfo().connected);
    EXPECT_EQ (processor->savedDeviceId, "");
    EXPECT_FALSE (processor->autoConnectEnabled);
    EXPECT_EQ (processor->getConnectedDeviceLabel(), "");
    EXPECT_FALSE (view[0].isStreamRunning()) << "the stream was stopped";
    EXPECT_EQ (processor->getBottomBand()->text, "Q-TAVO version 2.2.0");

    processor->autoConnect();
    EXPECT_FALSE (processor->getSessionInfo().connected) << "a forgotten device is not taken back";
}

TEST_F (ConnectionTest, FailedClaimsSayWhyAndLeaveTheSavedDevice)
{
    plug ("metraxa");
    plug ("kavel");
    const auto processor = makeProcessor();
    const BlockView view;

    // Paused: nothing changes, the current connection included.
    ASSERT_EQ (processor->connectDeviceLocked (1), Result::connected);
    const auto word = processor->deviceSession.load();
    processor->processingPaused = true;
    EXPECT_EQ (processor->connectDeviceLocked (0), Result::failed);
    EXPECT_EQ (processor->deviceSession.load(), word);
    processor->processingPaused = false;

    EXPECT_EQ (processor->maxTempo.load(), 250.0) << "a Kavel follows up to 250 bpm";

    // Claiming the connected slot again is a new connection with a new serial.
    ASSERT_EQ (processor->connectDeviceLocked (1), Result::connected);
    EXPECT_NE (processor->deviceSession.load(), word);
    EXPECT_EQ (DeviceSessionWord::slotOf (processor->deviceSession.load()), 1);

    // A slot without a device: the old connection is gone, the saved device stays.
    const auto saved = processor->savedDeviceId;
    EXPECT_EQ (processor->connectDeviceLocked (5), Result::noLongerAvailable);
    EXPECT_FALSE (processor->getSessionInfo().connected);
    EXPECT_EQ (processor->savedDeviceId, saved);
    EXPECT_FALSE (view[1].isStreamRunning());

    // Another client owns the stream.
    std::uint32_t session = 0;
    ASSERT_EQ (view.manager->startStream (0, &session, false), DeviceManager::StreamStartResult::started);
    EXPECT_EQ (processor->connectDeviceLocked (0), Result::inUse);
    EXPECT_FALSE (processor->getSessionInfo().connected);
    EXPECT_EQ (processor->savedDeviceId, saved);
}

TEST_F (ConnectionTest, AutoConnectTakesTheSavedDeviceOrWaitsForIt)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> units;   // slots in this order
        int savedSlot;                    // the slot whose id is saved, or -1
        juce::String savedId;             // used when savedSlot is -1
        DeviceModel savedType;
        int expectedSlot;                 // -1: stays disconnected
    };

    const Case cases[] = {
        { "nothing saved: the lowest slot",       { "ostro2", "metraxa" }, -1, "",                DeviceModel::none,    0 },
        { "a saved Metraxa present",              { "kavel", "metraxa" },   1, "",                DeviceModel::metraxa, 1 },
        { "a saved Metraxa absent is awaited",    { "kavel", "metraxa" },  -1, "win:\\\\?\\gone", DeviceModel::metraxa, -1 },
        { "a saved Ostro II absent is awaited",   { "ostro2" },            -1, "win:\\\\?\\gone", DeviceModel::ostroII, -1 },
        { "a saved Kavel present",                { "kavel", "kavel" },     1, "",                DeviceModel::kavel,   1 },
        { "a saved Kavel on another port",        { "metraxa", "kavel" },  -1, "win:\\\\?\\gone", DeviceModel::kavel,   1 },
    };

    for (const auto& c : cases)
    {
        std::vector<unsigned> plugged;

        for (const auto* unit : c.units)
            plugged.push_back (plug (unit));

        {
            const auto processor = makeProcessor();
            processor->savedDeviceId = c.savedSlot >= 0 ? processor->deviceManager->getSlotId (c.savedSlot) : c.savedId;
            processor->savedDeviceType = c.savedType;
            processor->autoConnect();

            const auto session = processor->getSessionInfo();
            EXPECT_EQ (session.connected ? session.slot : -1, c.expectedSlot) << c.what;
        }

        for (const auto unit : plugged)
            unplug (unit);
    }
}

TEST_F (ConnectionTest, ARestoredStateMovesToItsSavedDeviceOrLetsGo)
{
    plug ("metraxa");
    plug ("ostro2");

    const auto processor = makeProcessor();
    processor->autoConnect();
    ASSERT_EQ (processor->getSessionInfo().slot, 0);

    // A loaded state names the Ostro II: the processor moves over.
    processor->savedDeviceId = processor->deviceManager->getSlotId (1);
    processor->savedDeviceType = DeviceModel::ostroII;
    processor->savedDeviceRestorePending = true;
    processor->autoConnect();
    EXPECT_EQ (processor->getSessionInfo().slot, 1);
    EXPECT_FALSE (processor->savedDeviceRestorePending);

    // One that names an absent Metraxa: it lets go and waits.
    processor->savedDeviceId = "win:\\\\?\\usb#elsewhere";
    processor->savedDeviceType = DeviceModel::metraxa;
    processor->savedDeviceRestorePending = true;
    processor->autoConnect();
    EXPECT_FALSE (processor->getSessionInfo().connected);

    // Without a pending restore, a connected device is adopted as the saved one.
    processor->savedDeviceId = {};
    processor->autoConnect();
    ASSERT_TRUE (processor->getSessionInfo().connected);
    processor->savedDeviceId = "win:\\\\?\\usb#other";
    processor->autoConnect();
    EXPECT_EQ (processor->savedDeviceId, processor->deviceManager->getSlotId (processor->getSessionInfo().slot));
}

TEST_F (ConnectionTest, TwoProcessorsInOneProcessTakeOneUnitEach)
{
    plug ("metraxa");
    plug ("metraxa");
    const auto first = makeProcessor();
    const auto second = makeProcessor();

    first->autoConnect();
    EXPECT_EQ (second->connectDeviceLocked (0), Result::inUse);
    second->autoConnect();

    EXPECT_EQ (first->getSessionInfo().slot, 0);
    EXPECT_EQ (second->getSessionInfo().slot, 1);
}

TEST_F (ConnectionTest, DisconnectWhileStoppedSendsTheTailToo)
{
    plug ("metraxa");
    const auto processor = makeProcessor();
    ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected);
    const BlockView view;
    const auto before = view[0].writeIndex;

    // A pass that just ended may still have its stop word in the ring: the tail pushes it out.
    const std::scoped_lock lock (processor->deviceSelectionMutex);
    processor->disconnectDevice (true);

    const auto after = view[0].writeIndex;
    ASSERT_EQ ((after - before) & SHARED_RING_MASK, 96u);
    for (std::uint32_t i = before; i != after; i = (i + 1) & SHARED_RING_MASK)
        EXPECT_EQ (view[0].ring[i], SYNC_WORD_STOP);
    EXPECT_FALSE (view[0].isStreamRunning());
}

TEST_F (ConnectionTest, ThePollerPublishesPlausibleDeviceLatenciesOnly)
{
    struct Case
    {
        const char* unit;
        const char* fault;
        std::uint16_t published;
    };

    const Case cases[] = {
        { "metraxa,latency=999", nullptr, 999 },
        { "metraxa,latency=1000", nullptr, 0 },
        { "metraxa,latency=40", "latency-stall", 0 },
    };

    for (const auto& c : cases)
    {
        const auto unit = plug (c.unit);

        if (c.fault != nullptr)
            devctl ({ "fault", std::to_string (unit), c.fault });

        const auto processor = makeProcessor();
        ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected);

        if (c.published != 0)
            EXPECT_TRUE (eventually ([&] { return processor->getDeviceLatency() == c.published; })) << c.unit;
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1200));   // two reads at least
            EXPECT_EQ (processor->getDeviceLatency(), 0) << c.unit;
        }

        // A reconnect forgets the value until the unit has been read again; with the unit's reads
        // stalled from here, no new read can publish it again before the check.
        if (c.fault == nullptr)
            devctl ({ "fault", std::to_string (unit), "latency-stall" });

        const std::scoped_lock lock (processor->deviceSelectionMutex);
        processor->connectDevice (0);
        EXPECT_EQ (processor->getDeviceLatency(), 0);
        processor->disconnectDevice (true);
        unplug (unit);
    }
}

TEST_F (ConnectionTest, ASettlingStreamCanBeClaimedAgain)
{
    plug ("metraxa");
    const auto processor = makeProcessor();
    ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected);
    const auto word = processor->deviceSession.load();

    // Nothing plays: the driver's search has nothing to lock to and re-synchronises on.
    ASSERT_TRUE (processor->isStreamSettling());
    processor->reconnectIfSettling();
    EXPECT_NE (processor->deviceSession.load(), word);
    EXPECT_TRUE (processor->getSessionInfo().connected);

    processor->blockSizeHandshakePending = false;
    const std::scoped_lock lock (processor->deviceSelectionMutex);
    processor->disconnectDevice (true);
    EXPECT_FALSE (processor->isStreamSettling()) << "disconnected";
}


// The unit's stream endpoint halts under a playing instance: the driver ends the stream, the
// audio thread lets go of the session, and the message thread claims the slot again at once, then
// 1, 2, 4 and 8 s after each claim whose stream died before it locked, saying so in the status line.
TEST_F (ConnectionTest, AStreamTheDriverEndedIsClaimedAgainBackingOffWhileItFails)
{
    const auto unit = std::to_string (plug ("metraxa,firmware=0x0102"));
    const auto processor = makeProcessor();
    ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected);
    auto& recovery = processor->deviceManager->streamRecovery();
    const BlockView view;
    PlayingBlocks blocks (*processor);
    blocks.run();

    devctl ({ "fault", unit, "dead-endpoint" });
    ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); }));
    blocks.run();
    EXPECT_FALSE (processor->getSessionInfo().connected) << "the block found the stream ended";
    EXPECT_TRUE (processor->passStopPending) << "the cut pass owes the unit its stop";

    // The first claim is due at once. While the endpoint stays halted each claim starts a
    // stream that dies before the driver locks onto it, and puts the next claim further off.
    std::int64_t now = 10000;
    processor->recoverEndedStream (now);
    ASSERT_TRUE (processor->getSessionInfo().connected) << "claimed at once";

    for (const auto wait : { 1, 2, 4, 8, 8 })
    {
        EXPECT_EQ (recovery.phase(), StreamRecovery::Phase::awaitingLock);
        ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); }));
        processor->recoverEndedStream (now + 5);
        EXPECT_EQ (recovery.phase(), StreamRecovery::Phase::awaitingLock) << "a dead stream is no locked one";
        blocks.run();

        processor->recoverEndedStream (now + 10);
        EXPECT_FALSE (processor->getSessionInfo().connected);
        EXPECT_EQ (processor->getBottomBand()->text, "Metraxa - stream ended, claiming it again in " + juce::String (wait) + " s");
        processor->recoverEndedStream (now + 10 + wait * 1000 - 1);
        EXPECT_FALSE (processor->getSessionInfo().connected) << "claimed before " << wait << " s";

        now += 10 + wait * 1000;
        processor->recoverEndedStream (now);
        ASSERT_TRUE (processor->getSessionInfo().connected) << "claimed after " << wait << " s";
    }

    // Cleared: the next claim's stream runs on.
    ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); }));
    blocks.run();
    processor->recoverEndedStream (now);
    devctl ({ "fault", unit, "dead-endpoint=0" });
    now += 8000;
    processor->recoverEndedStream (now);
    ASSERT_TRUE (processor->getSessionInfo().connected);
    EXPECT_TRUE (view[0].isStreamRunning());
    EXPECT_EQ (processor->getBottomBand()->text, "Metraxa - FW 1.2");

    // A claim the driver refuses (another client took the stream) backs off too; the user's
    // forget ends the recovery.
    {
        const std::scoped_lock lock (processor->deviceSelectionMutex);
        processor->disconnectDevice (true);
    }
    recovery.cancel();
    processor->deviceManager->streamRecovery().streamEnded (processor->deviceSession.load(), now);
    std::uint32_t other = 0;
    ASSERT_EQ (view.manager->startStream (0, &other, false), DeviceManager::StreamStartResult::started);
    processor->recoverEndedStream (now);
    EXPECT_FALSE (processor->getSessionInfo().connected);
    EXPECT_EQ (processor->getBottomBand()->text, "Metraxa - stream ended, claiming it again in 1 s");
    processor->forgetDevice();
    processor->recoverEndedStream (now + 60000);
    EXPECT_FALSE (processor->getSessionInfo().connected) << "forgotten";
    EXPECT_EQ (recovery.phase(), StreamRecovery::Phase::idle);
}

// The unit's stream endpoint halts; the driver ends the stream but this handle stays its owner
// until it sends the stop. Whatever lets go of the connection next, the unit is free again once
// the halt is cleared: for another process, or for this instance's own claim again.
TEST_F (ConnectionTest, AStreamTheDriverEndedIsLetGoWhateverEndsTheConnection)
{
    enum class Next { anotherProcessClaims, thisInstanceHoldsIt };

    struct Case
    {
        const char* what;
        bool blockAfterTheHalt;   // the audio thread sees the ending and lets go of the session
        std::function<void (PluginAudioProcessor&)> letGo;
        Next next;
    };

    const Case cases[] = {
        { "the user forgets the unit", true,
          [] (PluginAudioProcessor& p) { p.forgetDevice(); },
          Next::anotherProcessClaims },
        { "the user chooses another unit", true,
          [] (PluginAudioProcessor& p) { EXPECT_EQ (p.connectDeviceLocked (1), Result::connected); },
          Next::anotherProcessClaims },
        { "the host stops processing after the stream died", false,
          [] (PluginAudioProcessor& p)
          {
              std::this_thread::sleep_for (std::chrono::milliseconds (260));
              p.timerCallback();
              EXPECT_TRUE (p.processingPaused.load());
          },
          Next::anotherProcessClaims },
        { "the host changes the rate family after the stream died", false,
          [] (PluginAudioProcessor& p)
          {
              p.prepareToPlay (44100.0, 512);
              runPendingUpdate (p);
          },
          Next::thisInstanceHoldsIt },
    };

    for (const auto& c : cases)
    {
        const auto unit = std::to_string (plug ("metraxa"));
        const auto other = plug ("ostro2");
        {
            const auto processor = makeProcessor();
            ASSERT_EQ (processor->connectDeviceLocked (0), Result::connected) << c.what;
            const BlockView view;
            PlayingBlocks blocks (*processor);
            blocks.run();

            devctl ({ "fault", unit, "dead-endpoint" });
            ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); })) << c.what;

            if (c.blockAfterTheHalt)
            {
                blocks.run();
                ASSERT_FALSE (processor->getSessionInfo().connected) << c.what;
            }

            devctl ({ "fault", unit, "dead-endpoint=0" });
            c.letGo (*processor);

            if (c.next == Next::thisInstanceHoldsIt)
            {
                const auto session = processor->getSessionInfo();
                EXPECT_TRUE (session.connected && session.slot == 0) << c.what;
                EXPECT_TRUE (view[0].isStreamRunning()) << c.what;
            }
            else
            {
                auto owner = startClient ({ "own" });   // claims the first unit's stream
                EXPECT_EQ (owner->readLine(), "owner") << c.what;
            }
        }

        unplug (static_cast<unsigned> (std::stoul (unit)));
        unplug (other);
    }
}
