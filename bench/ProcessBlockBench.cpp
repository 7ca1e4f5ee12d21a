#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "AttachedDeviceBlock.h"
#include "engine/PluginAudioProcessor.h"

// The audio callback at 48 kHz into a connected session, whose device ring the benchmark empties
// after every block as the driver would: the per-block cost of reading the play head, writing the
// block's SyncWords into the delay line and handing the block's share to the device.
namespace
{
    enum class Scenario
    {
        playing,        // 120 bpm, 4/4, the position running on
        stopped,        // the transport stopped: tempo and meter only
        tempoChange,    // 120 and 121 bpm in turn: tempo words in every block
        loopJump,       // every block jumps back a bar: the position words and the bar restart
        hostCode,       // the host-code words go out with every block
        worstPlayHead   // 400 bpm, every block 15 ticks ahead of the stream: the most ticks a block carries
    };

    constexpr std::string_view scenarioNames[] { "playing", "stopped", "tempoChange", "loopJump", "hostCode", "worstPlayHead" };

    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    class ConnectedProcessor
    {
    public:
        ConnectedProcessor (Scenario s, int samplesPerBlock)
            : scenario (s), blockSize (samplesPerBlock), buffer (3, samplesPerBlock)
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (48000.0, blockSize);
            playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        }

        void runBlock()
        {
            setPosition();

            if (scenario == Scenario::hostCode)
                processor.hostCodePending = true;

            processor.processBlock (buffer, midi);
            device.discard();
            ++blocks;
        }

    private:
        void setPosition()
        {
            auto bpm = scenario == Scenario::worstPlayHead ? 400.0 : 120.0;

            if (scenario == Scenario::tempoChange && blocks % 2 == 1)
                bpm = 121.0;

            // The stream writes the ticks the position passed; the worst case moves the host 15
            // ticks further each block, which the stream catches up on at once.
            const auto quartersPerBlock = blockSize / 48000.0 * bpm / 60.0;
            ppq += quartersPerBlock + (scenario == Scenario::worstPlayHead ? 15.0 / 768.0 : 0.0);

            if (scenario == Scenario::loopJump)
                ppq = 4.0 + static_cast<double> (blocks % 2) * 0.5;

            samples += blockSize;

            playHead.info.setBpm (bpm);
            playHead.info.setIsPlaying (scenario != Scenario::stopped);
            playHead.info.setPpqPosition (ppq);
            playHead.info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            playHead.info.setTimeInSamples (scenario == Scenario::loopJump ? (blocks % 2) * 100000 : samples);
        }

        PluginAudioProcessor processor;
        AttachedDeviceBlock device { processor };
        PlayHead playHead;
        Scenario scenario;
        int blockSize;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        double ppq = 0.0;
        std::int64_t samples = 0;
        std::int64_t blocks = 0;
    };

    void processBlock (benchmark::State& state, Scenario scenario)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = static_cast<int> (state.range (0));
        ConnectedProcessor connected (scenario, blockSize);

        // Past the start of the pass and the first tempo and meter words.
        for (int i = 0; i < 16; ++i)
            connected.runBlock();

        for (auto _ : state)
            connected.runBlock();

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    const char* optionValue (int argc, char** argv, const char* name)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp (argv[i], name, std::strlen (name)) == 0)
                return argv[i] + std::strlen (name);

        return nullptr;
    }

    Scenario scenarioNamed (std::string_view name)
    {
        for (size_t i = 0; i < std::size (scenarioNames); ++i)
            if (scenarioNames[i] == name)
                return static_cast<Scenario> (i);

        std::fprintf (stderr, "unknown scenario '%.*s'\n", (int) name.size(), name.data());
        std::exit (2);
    }
}

BENCHMARK_CAPTURE (processBlock, playing, Scenario::playing)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, stopped, Scenario::stopped)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, tempoChange, Scenario::tempoChange)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, loopJump, Scenario::loopJump)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, hostCode, Scenario::hostCode)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, worstPlayHead, Scenario::worstPlayHead)->Arg (64)->Arg (512)->Arg (4096);

// --fixed-blocks=N [--block-size=B] [--scenario=NAME] plays exactly N blocks and nothing else,
// for counting instructions under callgrind (bench/instructions-per-block.sh).
int main (int argc, char** argv)
{
    if (const auto* blocks = optionValue (argc, argv, "--fixed-blocks="))
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto* size = optionValue (argc, argv, "--block-size=");
        const auto* name = optionValue (argc, argv, "--scenario=");
        ConnectedProcessor connected (name != nullptr ? scenarioNamed (name) : Scenario::playing,
                                      size != nullptr ? std::atoi (size) : 64);

        for (auto remaining = std::atoi (blocks); remaining > 0; --remaining)
            connected.runBlock();

        return 0;
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
