#include "ScriptedPlayHead.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Rounding noise that must not push a position onto the following sample. */
    constexpr double sampleTolerance = 1.0e-6;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    const auto ppq = getPpq();
    const auto bar = timeline.barAtPpq (ppq);

    PositionInfo info;
    info.setBpm (timeline.tempoAtPpq (ppq));
    info.setTimeSignature (TimeSignature { bar.meter.numerator, bar.meter.denominator });
    info.setPpqPosition (std::max (ppq, bar.startPpq));
    info.setPpqPositionOfLastBarStart (bar.startPpq);
    info.setBarCount (bar.index);
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds (static_cast<double> (timeInSamples) / sampleRate);
    info.setIsPlaying (playing);
    return info;
}

double ScriptedPlayHead::getPpq() const noexcept
{
    return timeline.ppqAtTime (static_cast<double> (timeInSamples) / sampleRate);
}

void ScriptedPlayHead::setSampleRate (double newSampleRate) noexcept
{
    timeInSamples = std::llround (static_cast<double> (timeInSamples) * newSampleRate / sampleRate);
    sampleRate = newSampleRate;
}

void ScriptedPlayHead::moveTo (double ppq) noexcept
{
    timeInSamples = static_cast<std::int64_t> (std::ceil (timeline.timeAtPpq (ppq) * sampleRate - sampleTolerance));
}

void ScriptedPlayHead::advance (int numSamples) noexcept
{
    if (playing)
        timeInSamples += numSamples;
}
