#include "PluginAudioProcessor.h"

#include <cmath>

namespace
{
    /** -30 dBFS: the quietest sample that counts as the recording's onset. */
    constexpr float onsetThreshold = 0.031622775f;

    bool isNoteOnStatus (const juce::MidiMessage& message) noexcept
    {
        const auto* raw = message.getRawData();
        return message.getRawDataSize() >= 3 && (raw[0] & 0xF0) == 0x90 && raw[2] != 0;
    }
}

void PluginAudioProcessor::armCalibration()
{
    if (blockSizeShrunk.load() || blockSizeHandshakePending.load())
        return;

    calibrationStatus.exchange (nothingNew);
    calibrationArm.exchange (calibrationArmed);
}

void PluginAudioProcessor::cancelCalibration()
{
    disarmCalibration (stopped);
}

bool PluginAudioProcessor::isCalibrationArmed() const noexcept
{
    return calibrationArm.load() != calibrationOff;
}

std::int32_t PluginAudioProcessor::takeCalibrationStatus() noexcept
{
    return calibrationStatus.exchange (nothingNew);
}

void PluginAudioProcessor::disarmCalibration (std::int32_t status) noexcept
{
    if (calibrationArm.exchange (calibrationOff) != calibrationOff)
        calibrationStatus = status;
}

void PluginAudioProcessor::reportCalibrationOutcome (std::int32_t status) noexcept
{
    // A pass reports "nothing arrived" or "out of range" once; later passes may report again.
    if (status == nothingArrived || status == offsetOutOfRange)
    {
        if (calibrationOutcomeReported)
            return;

        calibrationOutcomeReported = true;
    }

    calibrationStatus = status;
}

void PluginAudioProcessor::runCalibration (std::int32_t arm, const BlockContext& block, bool playing,
                                           const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi)
{
    const auto barLength = std::max (1.0, static_cast<double> (block.beatsPerBar));

    // Each step moves the arm on only from the state the block started with: a cancel that landed
    // meanwhile stays.
    if (arm == calibrationArmed)
    {
        if (! playing || ! calibrationArm.compare_exchange_strong (arm, calibrationListening))
            return;

        // The recording should arrive at the first bar line of the pass.
        calibrationOutcomeReported = false;
        calibrationExpectedPpq = block.ppq >= block.barStartPpq + barLength ? block.ppq + barLength
                                                                            : block.barStartPpq + barLength;
        calibrationDeadlinePpq = calibrationExpectedPpq;
        calibrationStatus = listening;
    }
    else if (! playing)
    {
        if (calibrationArm.compare_exchange_strong (arm, calibrationArmed))
            reportCalibrationOutcome (nothingArrived);

        return;
    }

    if (block.ppq >= calibrationExpectedPpq + 1.0)
    {
        if (block.ppq >= calibrationDeadlinePpq)
            reportCalibrationOutcome (nothingArrived);

        // On to the first bar line that the position has not passed by a quarter note: counted,
        // not stepped, since a host may jump any number of bars ahead.
        calibrationExpectedPpq += (std::floor ((block.ppq - calibrationExpectedPpq - 1.0) / barLength) + 1.0) * barLength;
    }

    const auto onset = findCalibrationOnset (audio, midi);

    if (onset >= 0 && block.bpm > 0.0)
        applyCalibrationOnset (onset, block.ppq, block.bpm);
}

int PluginAudioProcessor::findCalibrationOnset (const juce::AudioBuffer<float>& audio,
                                                const juce::MidiBuffer& midi) const noexcept
{
    const auto samples = audio.getNumSamples();

    if (samples < 1)
        return -1;

    auto onset = -1;

    for (const auto metadata : midi)
    {
        if (isNoteOnStatus (metadata.getMessage()))
        {
            onset = juce::jlimit (0, samples - 1, metadata.samplePosition);
            break;
        }
    }

    // FL Studio feeds its own audio into a generator's inputs: only MIDI counts there.
    if (hostType == HostType::FruityLoops)
        return onset;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* data = audio.getReadPointer (channel);
        const auto end = onset >= 0 ? onset : samples;

        for (int i = 0; i < end; ++i)
        {
            if (std::abs (data[i]) >= onsetThreshold)
            {
                onset = i;
                break;
            }
        }
    }

    return onset;
}

void PluginAudioProcessor::applyCalibrationOnset (int onset, double ppq, double bpm)
{
    const auto onsetPpq = ppq + (onset / sampleRate) * bpm / 60.0;

    // A recording that arrives early means the device must play later.
    const auto candidate = (calibrationExpectedPpq - onsetPpq) * 60.0 / bpm + latencyAdjustment.load();

    // Written so that a value that is no number (a rate of 0 makes one) counts as out of range.
    if (! (std::abs (candidate) <= maxLatencyAdjustmentSeconds))
    {
        reportCalibrationOutcome (offsetOutOfRange);
        return;
    }

    // The pass's result only while it still listens: a cancel before it stores nothing.
    if (std::int32_t listeningArm = calibrationListening; ! calibrationArm.compare_exchange_strong (listeningArm, calibrationOff))
        return;

    latencyAdjustment = candidate;
    updateLatency();
    calibrationStatus = resultStored;
}
