#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "engine/PluginAudioProcessor.h"

// The audio callback while the transport plays at 120 bpm, 48 kHz, into a connected session:
// the per-block cost of reading the play head and writing the block's SyncWords.
namespace
{
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    class PlayingProcessor
    {
    public:
        explicit PlayingProcessor (int samplesPerBlock) : blockSize (samplesPerBlock), buffer (3, samplesPerBlock)
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (48000.0, blockSize);
            processor.deviceSession = makeDeviceSessionWord (0, 1, 1);

            playHead.info.setBpm (120.0);
            playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            playHead.info.setIsPlaying (true);
        }

        void playBlock()
        {
            const auto ppq = static_cast<double> (samples) / 24000.0;
            playHead.info.setPpqPosition (ppq);
            playHead.info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            playHead.info.setTimeInSamples (samples);
            processor.processBlock (buffer, midi);
            samples += blockSize;
        }

    private:
        PluginAudioProcessor processor;
        PlayHead playHead;
        int blockSize;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::int64_t samples = 0;
    };

    void processBlockWhilePlaying (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = static_cast<int> (state.range (0));
        PlayingProcessor playing (blockSize);

        for (auto _ : state)
            playing.playBlock();

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    const char* optionValue (int argc, char** argv, const char* name)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp (argv[i], name, std::strlen (name)) == 0)
                return argv[i] + std::strlen (name);

        return nullptr;
    }
}

BENCHMARK (processBlockWhilePlaying)->Arg (64)->Arg (512)->Arg (4096);

// --fixed-blocks=N --block-size=B plays exactly N blocks and nothing else, for counting
// instructions under callgrind (bench/instructions-per-block.sh).
int main (int argc, char** argv)
{
    if (const auto* blocks = optionValue (argc, argv, "--fixed-blocks="))
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto* size = optionValue (argc, argv, "--block-size=");
        PlayingProcessor playing (size != nullptr ? std::atoi (size) : 64);

        for (auto remaining = std::atoi (blocks); remaining > 0; --remaining)
            playing.playBlock();

        return 0;
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
