/*
 * Simulates a host timeline and feeds it to a processor one block at a time. play() and stop()
 * build a position from the tempo, meter and playhead, and processBlock() hands it over through
 * the play head, runs the processor and drains the ring into one growing stream. A history entry
 * per block ties that block's position to the words it sent.
 */
#include "TransportDriver.h"

#include <cmath>

TransportDriver::TransportDriver (PluginAudioProcessor& p, double rate, int samplesPerBlock)
    : processor (p), device (p), sampleRate (rate), blockSize (samplesPerBlock), buffer (3, 8192)
{
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);
}

void TransportDriver::setMeter (int newNumerator, int newDenominator)
{
    // Both values must be worked out under the old meter, before it is replaced. Changing 4/4 to
    // 3/4 at ppq 8 stores bar 2 starting at 8, so ppq 11 is then the start of bar 3.
    const auto newStart = barStartFor (position);
    meterStartBar = barIndexFor (position);
    meterStartPpq = newStart;
    numerator = newNumerator;
    denominator = newDenominator;
}

double TransportDriver::barIndexFor (double ppq) const noexcept
{
    return meterStartBar + std::floor ((ppq - meterStartPpq) / barLength());
}

double TransportDriver::barStartFor (double ppq) const noexcept
{
    // floor() rounds down even before meterStartPpq: in 4/4 from 0, ppq -1 belongs to the bar at
    // -4.
    return meterStartPpq + std::floor ((ppq - meterStartPpq) / barLength()) * barLength();
}

void TransportDriver::play (int count) { runBlocks (count, true); }
void TransportDriver::stop (int count) { runBlocks (count, false); }

void TransportDriver::jumpTo (double ppq, bool samplesJump)
{
    if (samplesJump)
        samplePosition += 1000000;

    position = ppq;
}

void TransportDriver::runBlocks (int count, bool playing)
{
    for (int i = 0; i < count; ++i)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        info.setPpqPosition (position);
        // At ppq 5 in 4/4 the first form reports 4 and the second 8; when omitted, the field stays
        // unset.
        if (barStartReport == BarStartReport::barStart)
            info.setPpqPositionOfLastBarStart (barStartFor (position));
        else if (barStartReport == BarStartReport::fourTimesBarNumber)
            info.setPpqPositionOfLastBarStart (4.0 * (barIndexFor (position) + 1.0));

        info.setTimeInSamples (samplePosition);
        info.setIsPlaying (playing);

        processBlock (info, blockSize);

        if (playing)
        {
            samplePosition += blockSize;
            // In quarter notes: 480 samples at 48 kHz and 120 bpm add 0.02.
            position += blockSize / sampleRate * tempo / 60.0;
        }
    }
}

void TransportDriver::processBlock (const juce::AudioPlayHead::PositionInfo& info, int samples)
{
    playHead.info = info;

    Block block;
    block.ppq = info.getPpqPosition().orFallback (0.0);
    block.timeInSamples = info.getTimeInSamples().orFallback (0);
    block.bpm = info.getBpm().orFallback (0.0);
    block.playing = info.getIsPlaying();

    // The last flag reuses the memory already allocated when it is large enough; old samples may
    // remain, hence the clear.
    buffer.setSize (3, samples, false, false, true);
    buffer.clear();
    midi.clear();

    if (onBlockInput)
        onBlockInput (block, buffer, midi);

    processor.processBlock (buffer, midi);

    block.writeAhead = processor.ringWriteAhead;
    block.startFraction = processor.startFraction;
    // Taken before the drain: with 100 words held and 6 drained, the block gets streamSlot 100 and
    // slots 6.
    block.streamSlot = static_cast<std::int64_t> (sent.size());
    device.drain (sent);
    block.slots = static_cast<int> (static_cast<std::int64_t> (sent.size()) - block.streamSlot);
    history.push_back (block);
}
