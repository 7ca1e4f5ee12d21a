// Whatever a host hands the audio thread: play-head values of any kind (absent, NaN, infinite,
// far out of range), block sizes below, at and above the prepared one, MIDI and audio for an armed
// calibration, in any host, with the driver's control words changing under the stream. Every
// block must end (libFuzzer's -timeout catches one that does not), without undefined behaviour,
// with the output cleared and the device ring's indices inside the ring.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fuzzer/FuzzedDataProvider.h>

#include "engine/PluginAudioProcessor.h"
#include "tests/engine/support/AttachedDeviceBlock.h"

namespace
{
    constexpr int maxBufferSamples = 8192;
    constexpr int maxBlocks = 96;

    const double sampleRates[] { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0, 1.0, 0.0,
                                 -48000.0, 1.0e12, std::numeric_limits<double>::quiet_NaN() };

    const HostType hosts[] { HostType::UnknownHost, HostType::Reason, HostType::SteinbergCubase10,
                             HostType::AvidProTools, HostType::BitwigStudio, HostType::Reaper,
                             HostType::FruityLoops, HostType::AbletonLive11 };

    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    /** Any double, NaN and infinities included, or one near a musical value. */
    double anyDouble (FuzzedDataProvider& data)
    {
        switch (data.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return data.ConsumeFloatingPoint<double>();
            case 1:  return data.ConsumeFloatingPointInRange (-16.0, 4096.0);
            case 2:  return static_cast<double> (data.ConsumeIntegralInRange (-8, 64)) / 4.0;
            default:
            {
                const auto bits = data.ConsumeIntegral<std::uint64_t>();
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                return value;
            }
        }
    }

    juce::AudioPlayHead::PositionInfo anyPosition (FuzzedDataProvider& data)
    {
        juce::AudioPlayHead::PositionInfo info;

        if (data.ConsumeBool()) info.setBpm (data.ConsumeBool() ? anyDouble (data) : data.ConsumeFloatingPointInRange (20.0, 420.0));
        if (data.ConsumeBool()) info.setPpqPosition (anyDouble (data));
        if (data.ConsumeBool()) info.setPpqPositionOfLastBarStart (anyDouble (data));
        if (data.ConsumeBool()) info.setTimeInSamples (data.ConsumeIntegral<std::int64_t>());
        if (data.ConsumeBool())
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { data.ConsumeIntegral<int>(), data.ConsumeIntegral<int>() });

        info.setIsPlaying (data.ConsumeBool());
        return info;
    }

    /** What the driver may do between two blocks: take the words, or not, and move its own words. */
    void runDriver (FuzzedDataProvider& data, AttachedDeviceBlock& device)
    {
        auto& block = device.block();

        if (data.ConsumeBool())
            device.discard();

        if (data.ConsumeIntegralInRange (0, 7) == 0)
        {
            block.resyncing = data.ConsumeIntegralInRange<std::uint32_t> (0, 1);
            block.syncStatus = data.ConsumeIntegral<std::uint32_t>();
            block.blockSizeRequestAck = data.ConsumeIntegral<std::uint32_t>();
            block.streamRunning = data.ConsumeIntegralInRange<std::uint32_t> (0, 8) == 0 ? 0 : 1;
        }
    }

    void fillInputs (FuzzedDataProvider& data, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, int samples)
    {
        audio.clear();
        midi.clear();

        if (samples > 0 && data.ConsumeBool())
            audio.setSample (data.ConsumeIntegralInRange (0, audio.getNumChannels() - 1),
                             data.ConsumeIntegralInRange (0, samples - 1), data.ConsumeFloatingPointInRange (-1.0f, 1.0f));

        if (data.ConsumeBool())
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) data.ConsumeIntegralInRange (0, 127)),
                           data.ConsumeIntegralInRange (-4, samples + 4));
    }

    bool outputIsCleared (const juce::AudioBuffer<float>& audio, bool bitwig)
    {
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (std::abs (audio.getSample (channel, i)) > (bitwig ? 0.00001f : 0.0f))
                    return false;

        return true;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never torn down: the framework's own statics go at exit in an order of their own.
    static auto* const framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
    setenv ("QTAVO_VERSION_SERVER", "off", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data (bytes, size);

    PluginAudioProcessor processor;
    processor.hostType = data.PickValueInArray (hosts);
    processor.hostIsCubase = isCubaseFamily (processor.hostType);

    AttachedDeviceBlock device (processor);
    PlayHead playHead;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> audio (3, maxBufferSamples);
    juce::MidiBuffer midi;

    auto prepare = [&]
    {
        processor.prepareToPlay (data.PickValueInArray (sampleRates), data.ConsumeIntegralInRange (1, maxBufferSamples));
    };

    prepare();

    for (int blocks = 0; blocks < maxBlocks && data.remaining_bytes() > 0; ++blocks)
    {
        switch (data.ConsumeIntegralInRange (0, 15))
        {
            case 0:  prepare(); break;
            case 1:  processor.armCalibration(); break;
            case 2:  processor.cancelCalibration(); break;
            case 3:  processor.hostCodePending = true; break;
            default: break;
        }

        const auto samples = data.ConsumeIntegralInRange (0, maxBufferSamples);
        playHead.info = anyPosition (data);
        audio.setSize (3, samples, false, false, true);
        fillInputs (data, audio, midi, samples);

        if (data.ConsumeIntegralInRange (0, 15) == 0)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        if (! outputIsCleared (audio, processor.hostType == HostType::BitwigStudio))
            std::abort();

        const auto& block = device.block();

        if (block.writeIndex > SHARED_RING_MASK || block.readIndex > SHARED_RING_MASK)
            std::abort();

        runDriver (data, device);
    }

    return 0;
}
