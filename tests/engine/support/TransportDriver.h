#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AttachedDeviceBlock.h"
#include "engine/PluginAudioProcessor.h"

/** Plays a host transport into a processor, block by block, and collects the words that leave
    its ring: what a device would receive.

    The processor is connected to a block this process plays the driver for (AttachedDeviceBlock),
    so every block runs the writer and hands its words over as it would to a unit. Position follows the tempo and meter set on the driver like a host's timeline: ppq from
    the samples played, bar starts from the meter since its last change (at a bar line).
*/
class TransportDriver
{
public:
    struct Block
    {
        std::int64_t streamSlot = 0;   // index in stream() of the first word this block sent
        int slots = 0;                 // words this block sent
        double ppq = 0.0;              // host position at the block start
        std::int64_t timeInSamples = 0;
        double bpm = 0.0;
        bool playing = false;
        int writeAhead = 0;            // the processor's delay when the block ran
        double startFraction = 0.0;
    };

    /** How the play head reports the bar start. Hosts differ: most give the start of the bar the
        position is in; some leave it out; one reports 4 x the bar number counted from 1, whatever
        the meter (a bar start ahead of the position). */
    enum class BarStartReport { barStart, omitted, fourTimesBarNumber };

    TransportDriver (PluginAudioProcessor& processor, double sampleRate, int blockSize);

    void reportBarStarts (BarStartReport report) noexcept   { barStartReport = report; }

    void setTempo (double bpm) noexcept                     { tempo = bpm; }
    void setMeter (int numerator, int denominator);
    void setBlockSize (int samples) noexcept                { blockSize = samples; }

    /** Plays `count` blocks from the current position. */
    void play (int count);

    /** Stopped blocks: the position stays. */
    void stop (int count);

    /** Moves the playhead. A locate moves the sample position far away too; otherwise the samples
        run on (as when a host's musical position drifts or loops seamlessly). */
    void jumpTo (double ppq, bool samplesJump = true);

    /** One block with the play head exactly as given. */
    void processBlock (const juce::AudioPlayHead::PositionInfo& position, int samples);

    double barStartFor (double ppq) const noexcept;
    double ppq() const noexcept                      { return position; }

    /** Fills a block's inputs (audio channels and MIDI) before the processor sees it. */
    std::function<void (const Block&, juce::AudioBuffer<float>&, juce::MidiBuffer&)> onBlockInput;

    /** Runs each time the processor reads the play head, inside its block: what another thread
        does meanwhile lands there. */
    std::function<void()> whilePlayHeadRead;

    const std::vector<std::uint16_t>& stream() const noexcept { return sent; }
    const std::vector<Block>& blocks() const noexcept          { return history; }
    SharedSyncBlock& deviceBlock() noexcept                    { return device.block(); }

private:
    struct PlayHead : juce::AudioPlayHead
    {
        explicit PlayHead (const std::function<void()>& whileRead) : onRead (whileRead) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (onRead)
                onRead();
            return info;
        }

        const std::function<void()>& onRead;
        PositionInfo info;
    };

    void runBlocks (int count, bool playing);
    double barLength() const noexcept   { return numerator * 4.0 / denominator; }
    double barIndexFor (double ppq) const noexcept;

    PluginAudioProcessor& processor;
    AttachedDeviceBlock device;
    PlayHead playHead { whilePlayHeadRead };
    double sampleRate;
    int blockSize;
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    double meterStartPpq = 0.0;
    double meterStartBar = 0.0;     // bars before meterStartPpq
    BarStartReport barStartReport = BarStartReport::barStart;
    double position = 0.0;
    std::int64_t samplePosition = 0;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::uint16_t> sent;
    std::vector<Block> history;
};
