#include "PluginAudioProcessor.h"

#include <cmath>

#include "BarStart.h"
#include "MonotonicClock.h"
#include "SyncWord.h"

namespace
{
    /** A bypassed block is stamped this far in the past, so the next timer tick pauses. */
    constexpr std::int64_t bypassStampMs = 350;

    /** A block that starts this close to the expected sample is no jump of the position. */
    constexpr std::int64_t nearExpectedSamples = 3;

    /** Bitwig Studio gets a signal of about -100 dBFS instead of silence. */
    constexpr float bitwigKeepAliveLevel = 0.00001f;

    /** Sample positions come from the host: wrap instead of overflowing on extreme values. */
    std::int64_t wrappingAdd (std::int64_t a, std::int64_t b) noexcept
    {
        return static_cast<std::int64_t> (static_cast<std::uint64_t> (a) + static_cast<std::uint64_t> (b));
    }

    bool isWithin (std::int64_t a, std::int64_t b, std::int64_t tolerance) noexcept
    {
        const auto shiftedGap = static_cast<std::uint64_t> (a) - static_cast<std::uint64_t> (b) + static_cast<std::uint64_t> (tolerance);
        return shiftedGap <= 2 * static_cast<std::uint64_t> (tolerance);
    }

    int rateMultipleFor (double sampleRate) noexcept
    {
        return sampleRate > 100000.0 ? 4 : (sampleRate > 50000.0 ? 2 : 1);
    }
}

void PluginAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    if (blockSizeShrunk.exchange (false) && samplesPerBlock != hostBlockSize)
        blockSizeHandshakePending = true;

    blockSizeChangeCount = 0;
    candidateBlockSize = 0;

    {
        // The latency's computation reads them under this lock, from the message thread too.
        const juce::ScopedLock lock (getCallbackLock());
        maxBlockSize = hostBlockSize = samplesPerBlock;
        sampleRate = newSampleRate;
        rateMultiple = rateMultipleFor (newSampleRate);
    }

    const auto base44k = (newSampleRate / rateMultiple == 44100.0);

    if (isBase44k.exchange (base44k) != base44k)
    {
        rateFamilyChanged = true;
        triggerAsyncUpdate();
    }

    updateLatencyLocked();

    if (syncRing == nullptr)
        syncRing = std::make_unique<std::uint16_t[]> ((size_t) SyncRing::size);

    songPosition = {};
    syncRingReadIndex = syncRingWriteIndex = 0;
    lastSentTempo = 0.0;
    lastSentTimeSignature.numerator = 0;
    baseRateCarry = 0;
    lastBarStartPpq = 0.0;
}

void PluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
    lastSentTempo = 0.0;
    lastSentTimeSignature.numerator = 0;
    markBlockAsBypassed();
}

void PluginAudioProcessor::markBlockAsBypassed() noexcept
{
    lastProcessBlockMs = monotonicMs() - bypassStampMs;
}

void PluginAudioProcessor::produceOutput (juce::AudioBuffer<float>& buffer) const
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    if (hostType != HostType::BitwigStudio)
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = (i % 2 == 0) ? bitwigKeepAliveLevel : -bitwigKeepAliveLevel;
    }
}

bool PluginAudioProcessor::canCarryTicks (double bpm) const noexcept
{
    // A host that prepared no usable rate gets no play pass: ticks would have no length. The
    // stream carries one word per slot, so ticks closer together than a slot cannot be carried
    // either (at 400 bpm, below a base rate of 5120 Hz).
    const auto slotsPerTick = sampleRate / rateMultiple * 60.0 / bpm / SyncWord::ticksPerQuarter;
    return std::isfinite (slotsPerTick) && slotsPerTick >= 1.0;
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const DeviceSessionUse session (*this);
    lastProcessBlockMs = monotonicMs();

    const auto sampleCount = buffer.getNumSamples();
    const auto counted = baseRateCarry + std::min (sampleCount, maxBlockSize);
    const auto slots = counted / rateMultiple;
    baseRateCarry = counted % rateMultiple;

    // The calibration's state as the block starts: the listener moves it on from here.
    const auto arm = calibrationArm.load();
    const auto transport = readTransport (getPlayHead());

    if (! session.pinned || syncRing == nullptr)
    {
        startGateState = StartGate::idle;

        if (! isUnitLetGoByProcessor())
            disarmCalibration (stopped);

        produceOutput (buffer);
        return;
    }

    handleBlockSizeChange (sampleCount, session.word);
    publishTransportState (transport.isPlaying, session);

    const auto blockSizeBusy = blockSizeShrunk.load() || blockSizeHandshakePending.load();

    BlockContext block;
    block.slots = slots;
    block.bpm = transport.bpm.value_or (0.0);
    block.ppq = transport.ppqPosition.value_or (0.0);
    block.timeInSamples = transport.timeInSamples.value_or (0);
    block.numerator = transport.numerator;
    block.denominator = transport.denominator;
    block.beatsPerBar = transport.beatsPerBar();
    block.tempoInRange = minTempo.load() <= block.bpm && block.bpm <= maxTempo.load();
    block.positionContinuous = transportPlaying.load() && transport.timeInSamples.has_value()
                               && *transport.timeInSamples == expectedBlockStartSample;
    block.nearExpected = isWithin (expectedBlockStartSample, block.timeInSamples, nearExpectedSamples);

    if (! transport.isPlaying)
    {
        startGateState = StartGate::idle;
        startDelayRemaining = 0;
    }

    expectedBlockStartSample = wrappingAdd (block.timeInSamples, sampleCount);

    if (! transport.bpm || ! transport.ppqPosition || ! transport.timeInSamples)
    {
        markBlockAsBypassed();
        produceOutput (buffer);
        return;
    }

    block.barStartPpq = resolveBarStart (block.ppq, transport.ppqPositionOfLastBarStart, lastBarStartPpq,
                                         transport.barLength());

    const auto gateOpen = ! blockSizeBusy && isStartDelayOver (transport.isPlaying, session, block, sampleCount);

    // The listener reads the inputs, so it runs before the output (the same buffer) is cleared.
    if (! blockSizeBusy && arm != calibrationOff)
        runCalibration (arm, block, transport.isPlaying, buffer, midi);

    produceOutput (buffer);

    if (gateOpen && block.tempoInRange && canCarryTicks (block.bpm))
        writePlayingBlock (block);
    else
        writeStoppedBlock (slots);

    if (! blockSizeBusy && ! holdStartForRealignment)
    {
        writeTempoWords (block);
        writeTimeSignatureWord (block);
    }

    syncRingWriteIndex = SyncRing::wrap (syncRingWriteIndex + slots);
    pushBlockToDevice (slots, session);
}
