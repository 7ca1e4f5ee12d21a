/*
 * Exercises the processor without a real host: its declared identity and buses, rate selection,
 * the pause watchdog, device session and calibration state, and the output it writes. The tests
 * set the processor's state directly or run blocks through it, then call the watchdog or the async
 * update by hand. Watchdog times are passed in as offsets from the last block's stamp, so no test
 * has to wait.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/PluginAudioProcessor.h"
#include "support/TransportDriver.h"

using Layout = juce::AudioProcessor::BusesLayout;

TEST (Processor, DeclaresItsIdentityAndBuses)
{
    PluginAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Q-TAVO");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.getParameters().isEmpty());

    // Asserted rather than expected, because the bus pointers fetched below are dereferenced
    // without a check.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* input = processor.getBus (true, 0);
    const auto* calibration = processor.getBus (true, 1);
    const auto* output = processor.getBus (false, 0);

    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (input->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (input->isEnabled());
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabled());
    EXPECT_EQ (calibration->getName(), "Calibration");
    // The calibration bus is disabled at first, so its mono layout is read from the default and
    // not from the current layout, which is empty while the bus is off.
    EXPECT_EQ (calibration->getDefaultLayout(), juce::AudioChannelSet::mono());
    EXPECT_FALSE (calibration->isEnabled());

    const auto band = processor.getBottomBand();
    ASSERT_NE (band, nullptr);
    EXPECT_EQ (band->text, "Q-TAVO version 2.2.0");
    EXPECT_EQ (band->kind, PluginAudioProcessor::BottomBandDisplayModel::information);
}

TEST (Processor, AcceptsAMonoOrStereoMainOutputWhateverTheInputs)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::quadraphonic();

    // The rows show that inputs play no part: none at all, or quad ones, are accepted as long as
    // the first output is mono or stereo. A missing or disabled output is refused.
    struct Case { juce::Array<juce::AudioChannelSet> inputs, outputs; bool supported; };
    const Case cases[] = {
        { { stereo, mono },  { stereo },        true },
        { { stereo },        { mono },          true },
        { {},                { stereo },        true },
        { { quad, quad },    { stereo, quad },  true },   // only the first output counts
        { { stereo, mono },  { quad },          false },
        { { stereo },        {},                false },
        { { stereo },        { juce::AudioChannelSet::disabled() }, false },
    };

    PluginAudioProcessor processor;

    for (const auto& c : cases)
    {
        Layout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported);
    }
}

TEST (Processor, PrepareChoosesTheBaseRateAndNoticesARateFamilyChange)
{
    // The multiple brings each rate down to its base: 176400 / 4 is 44100. Rates that fit neither
    // family exactly, such as 50000 and 100000, count as not 44.1k.
    struct Case { double rate; int multiple; bool base44k; };
    const Case cases[] = {
        { 44100.0,  1, true },  { 48000.0,  1, false }, { 50000.0,  1, false },
        { 88200.0,  2, true },  { 96000.0,  2, false }, { 100000.0, 2, false },
        { 176400.0, 4, true },  { 192000.0, 4, false },
    };

    // One processor goes through all rates, since a family change only shows against the rate
    // before it.
    PluginAudioProcessor processor;

    for (const auto& c : cases)
    {
        // Read before preparing, so the expected flag follows from the previous row: 44100 to
        // 48000 raises it, 48000 to 50000 does not, 50000 to 88200 does. The flag is cleared by
        // hand so that an earlier change cannot pass for a new one.
        const auto before = processor.isBase44k.load();
        processor.rateFamilyChanged = false;
        processor.prepareToPlay (c.rate, 512);

        EXPECT_EQ (processor.rateMultiple, c.multiple) << c.rate;
        EXPECT_EQ (processor.isBase44k.load(), c.base44k) << c.rate;
        EXPECT_EQ (processor.rateFamilyChanged.load(), before != c.base44k) << c.rate;
        EXPECT_EQ (processor.maxBlockSize, 512);
        EXPECT_EQ (processor.hostBlockSize, 512);
    }
}

TEST (Processor, PauseWatchdogReleasesTheDeviceAfter251MsWithoutBlocks)
{
    PluginAudioProcessor processor;
    // The first argument is the slot, which the watchdog must remember as slotToResume when it
    // lets the device go.
    const auto session = makeDeviceSessionWord (3, 77, 5);
    processor.deviceSession = session;
    const auto lastBlock = processor.lastProcessBlockMs.load();

    // Exactly 250 ms is still tolerated; the pause needs more than that.
    processor.runPauseWatchdog (lastBlock + 250);
    EXPECT_FALSE (processor.processingPaused);
    EXPECT_EQ (processor.deviceSession.load(), session);

    processor.runPauseWatchdog (lastBlock + 251);
    EXPECT_TRUE (processor.processingPaused);
    EXPECT_TRUE (processor.deviceReleasedWhilePaused);
    EXPECT_EQ (processor.slotToResume, 3);
    EXPECT_FALSE (DeviceSessionWord::isConnected (processor.deviceSession));
    EXPECT_EQ (processor.connectDeviceLocked (3), PluginAudioProcessor::DeviceConnectResult::failed)
        << "a paused processor refuses connections";

    // Blocks return: the next tick resumes and tries the released slot again.
    processor.lastProcessBlockMs = lastBlock + 1000;
    processor.runPauseWatchdog (lastBlock + 1100);
    EXPECT_FALSE (processor.processingPaused);
    EXPECT_FALSE (processor.deviceReleasedWhilePaused);
    // The remembered slot is used up by the attempt, so later ticks do not try it again.
    EXPECT_EQ (processor.slotToResume, -1);
}

TEST (Processor, ABypassedBlockOrOneWithoutAUsablePlayHeadPausesAtTheNextTick)
{
    PluginAudioProcessor processor;
    TransportDriver driver (processor, 48000.0, 256);
    driver.play (2);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
    // The offset counts from the stamp the bypassed block left: 350 ms is past the 250 ms limit,
    // while the 10 ms used after a played block is not.
    processor.runPauseWatchdog (processor.lastProcessBlockMs + 350);
    EXPECT_TRUE (processor.processingPaused);

    driver.play (1);
    processor.runPauseWatchdog (processor.lastProcessBlockMs + 10);
    EXPECT_FALSE (processor.processingPaused);

    // Position, sample time and playing state are all given; the missing tempo alone makes this
    // play head unusable.
    juce::AudioPlayHead::PositionInfo withoutTempo;
    withoutTempo.setPpqPosition (4.0);
    withoutTempo.setTimeInSamples (100000);
    withoutTempo.setIsPlaying (true);
    driver.processBlock (withoutTempo, 256);
    processor.runPauseWatchdog (processor.lastProcessBlockMs + 350);
    EXPECT_TRUE (processor.processingPaused);
}

TEST (Processor, AsyncUpdateDropsASessionWhoseDeviceLeft)
{
    PluginAudioProcessor processor;
    // A session marked as connected although no device is attached, as if the device had just
    // gone.
    const auto session = makeDeviceSessionWord (2, 9, 1);
    processor.deviceSession = session;
    processor.calibrationArm = 2;
    processor.devicesChanged = true;

    processor.handleAsyncUpdate();

    // The expected word is derived from the old one: only the connection is dropped, and the rest
    // of the session word stays.
    EXPECT_EQ (processor.deviceSession.load(), DeviceSessionWord::withoutConnected (session));
    // An armed calibration cannot go on without its device, so it is disarmed and its status
    // becomes 1. The change flag is consumed by the same update.
    EXPECT_EQ (processor.calibrationArm.load(), 0);
    EXPECT_EQ (processor.calibrationStatus.load(), 1);
    EXPECT_FALSE (processor.devicesChanged);
}

TEST (Processor, AnUnconnectedBlockEndsAnArmedCalibrationUnlessTheProcessorLetTheDeviceGo)
{
    PluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (3, 256);
    juce::MidiBuffer midi;

    // The order matters: the first block must leave the calibration armed, or the second would
    // have nothing to end. While deviceReleasedWhilePaused is set the device may be resumed, so
    // the calibration waits.
    processor.calibrationArm = 1;
    processor.deviceReleasedWhilePaused = true;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.calibrationArm.load(), 1);
    EXPECT_EQ (processor.calibrationStatus.load(), 0);

    processor.deviceReleasedWhilePaused = false;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.calibrationArm.load(), 0);
    EXPECT_EQ (processor.calibrationStatus.load(), 1);
}

TEST (Processor, ClearsItsOutputAndKeepsBitwigAwakeWithANearSilentSignal)
{
    for (const auto host : { HostType::UnknownHost, HostType::BitwigStudio })
    {
        PluginAudioProcessor processor;
        processor.hostType = host;
        processor.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (3, 64);
        juce::MidiBuffer midi;

        // Filled with 0.5 in every channel, so a channel left untouched would show.
        for (int channel = 0; channel < 3; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 64);

        processor.processBlock (buffer, midi);   // not connected: the output is produced all the same

        // For Bitwig the samples alternate between 0.00001 and -0.00001, about -100 dB, starting
        // positive at sample 0. Other hosts get exact zeros.
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ (buffer.getSample (channel, i),
                           host == HostType::BitwigStudio ? (i % 2 == 0 ? 0.00001f : -0.00001f) : 0.0f);

        // Only channel 0 is refilled; under Bitwig the others still hold the near-silent signal.
        // The magnitude covers all channels, so that signal has to go as well.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 64);
        processor.processBlockBypassed (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "a bypassed block is only cleared";
    }
}

TEST (Processor, AHostThatPreparesNoUsableRateGetsNoPlayPass)
{
    // Not a number fails every comparison and infinity is above 0, so a plain check for rates of 0
    // or less would let both through.
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        PluginAudioProcessor processor;
        TransportDriver driver (processor, 48000.0, 256);   // the host's timeline runs on
        processor.prepareToPlay (rate, 256);                 // but announced a rate of no use
        driver.play (4);

        // The driver plays four blocks, yet no pass may start, and the write-ahead must still be
        // at least 240 although the announced rate gives nothing to derive it from.
        EXPECT_FALSE (processor.transportPlaying) << rate;
        EXPECT_GE (processor.ringWriteAhead, 240) << rate;
    }
}
