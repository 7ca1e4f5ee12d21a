#include "DeviceLinkFixture.h"

// Built with the thread sanitizer, this shows the pin protocol race-free: the audio thread pins
// the session and the slot for every block while the message thread claims and releases the
// device, the editor's timer asks about the stream, and rescans close slots under the pins.
TEST_F (DeviceLinkTest, AudioThreadPinsWhileTheDeviceIsClaimedReleasedAndUnplugged)
{
    auto unit = plug ("metraxa,port=1");
    plug ("ostro2");
    const auto processor = makeProcessor (48000.0, 64);
    ASSERT_EQ (processor->connectDeviceLocked (0), PluginAudioProcessor::DeviceConnectResult::connected);

    std::atomic<bool> done { false };
    std::thread editorTimer ([&]
    {
        std::uint16_t major = 0, minor = 0;

        while (! done.load())
        {
            processor->isStreamSettling();
            processor->readFirmwareVersion (0, major, minor);
            processor->getDeviceLatency();
            std::this_thread::yield();
        }
    });

    RealtimeAudio audio (*processor, 48000.0, 64);
    int connections = 0;

    for (int round = 0; round < 12; ++round)
    {
        {
            const std::scoped_lock lock (processor->deviceSelectionMutex);
            connections += processor->connectDevice (round % 2) == PluginAudioProcessor::DeviceConnectResult::connected;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));

        if (round % 4 == 3)
        {
            unplug (unit);
            processor->deviceManager->rescan();
            unit = plug ("metraxa,port=1");
            processor->deviceManager->rescan();
        }
        else
        {
            const std::scoped_lock lock (processor->deviceSelectionMutex);
            processor->disconnectDevice (true);
        }
    }

    audio.stop();
    done = true;
    editorTimer.join();

    EXPECT_GT (audio.blocks(), 100);
    EXPECT_GE (connections, 6);
}
