#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/PluginAudioProcessor.h"
#include "support/TransportDriver.h"

/*  The settings are written from three threads: the host loads and saves the state on its message
    thread, the editor arms the calibration and has the latency recomputed, and the audio thread
    stores each calibration result and recomputes the latency with it. Run under ThreadSanitizer,
    this finds any of them reaching a setting without an atomic or the callback lock.
*/
TEST (SettingsAcrossThreads, StateLoadsSavesAndCalibrationResultsDoNotRace)
{
    constexpr int blockSize = 256;
    constexpr std::int64_t samplesPerBar = 4 * 24000;   // 4/4 at 120 bpm, 48 kHz

    PluginAudioProcessor processor;
    TransportDriver driver (processor, 48000.0, blockSize);

    // A note 10 ms before every bar line: each armed pass stores a result.
    driver.onBlockInput = [] (const TransportDriver::Block& block, juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
    {
        const auto note = (block.timeInSamples / samplesPerBar + 1) * samplesPerBar - 480;

        if (note < block.timeInSamples + blockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100), static_cast<int> (note - block.timeInSamples));
    };

    juce::MemoryBlock loaded;
    processor.getStateInformation (loaded);

    std::atomic<bool> playing { true };
    std::atomic<int> saves { 0 };

    std::thread audio ([&]
    {
        // However the threads are scheduled, the blocks overlap the message thread's work.
        while (saves.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < 1500; ++i)
        {
            // The wrapper holds the callback lock around every block.
            const juce::ScopedLock lock (processor.getCallbackLock());
            driver.play (1);
        }

        playing = false;
    });

    do
    {
        processor.armCalibration();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (loaded.getData(), static_cast<int> (loaded.getSize()));
        processor.updateLatencyLocked();
        ++saves;
    }
    while (playing.load());

    audio.join();

    EXPECT_TRUE (std::isfinite (processor.latencyAdjustment.load()));
    EXPECT_LE (std::abs (processor.latencyAdjustment.load()), PluginAudioProcessor::maxLatencyAdjustmentSeconds);
}

/*  A host prepares the plug-in on its audio thread (a new rate, a new block size) while the window
    has the latency recomputed on the message thread. Under ThreadSanitizer, this finds the
    prepare writing what the computation reads outside the callback lock.
*/
TEST (SettingsAcrossThreads, APrepareAndTheWindowsLatencyRecomputationDoNotRace)
{
    PluginAudioProcessor processor;
    std::atomic<bool> preparing { true };
    std::atomic<int> recomputed { 0 };

    std::thread audio ([&]
    {
        while (recomputed.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < 400; ++i)
            processor.prepareToPlay (i % 2 == 0 ? 48000.0 : 96000.0, 64 << (i % 4));

        preparing = false;
    });

    do
    {
        processor.updateLatencyLocked();
        ++recomputed;
    }
    while (preparing.load());

    audio.join();

    EXPECT_EQ (processor.maxBlockSize, 64 << 3);
    EXPECT_EQ (processor.rateMultiple, 2);
}
