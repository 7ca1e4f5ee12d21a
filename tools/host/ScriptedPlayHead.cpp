/*
 * Passes one report of the transport on to the plug-in as position info, and moves the transport
 * on by the blocks processed.
 */
#include "ScriptedPlayHead.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    const auto report = transport.report();

    PositionInfo info;
    info.setBpm (report.bpm);
    info.setTimeSignature (TimeSignature { report.meter.numerator, report.meter.denominator });
    info.setPpqPosition (report.ppq);
    info.setPpqPositionOfLastBarStart (report.barStartPpq);
    info.setIsPlaying (playing);

    // A host far out in the song leaves out what it cannot count.
    if (report.barCount.has_value())
        info.setBarCount (*report.barCount);

    // Left out rather than set to 0, which would tell the plug-in the song is at its start.
    if (report.timeInSamples.has_value())
        info.setTimeInSamples (*report.timeInSamples);

    if (report.timeInSeconds.has_value())
        info.setTimeInSeconds (*report.timeInSeconds);

    return info;
}

void ScriptedPlayHead::advance (int numSamples) noexcept
{
    // Blocks processed while stopped leave the position where it is.
    if (playing)
        transport.advance (numSamples);
}
