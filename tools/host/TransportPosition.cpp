/*
 * Derives the position from the last move and the samples since, never block by block, so rounding
 * does not pile up. The samples become seconds, and the timeline turns those into quarter notes.
 */
#include "TransportPosition.h"

#include <cmath>

namespace
{
    /** A count beyond this would not fit 64 bits once the samples played are added to it. */
    constexpr double largestCount = 0x1p62;

    std::optional<std::int64_t> asCount (double wholeNumber)
    {
        // Negated so that NaN and infinity give nothing too; casting them would be undefined.
        if (! (std::abs (wholeNumber) < largestCount))
            return std::nullopt;

        return static_cast<std::int64_t> (wholeNumber);
    }
}

TransportPosition::Report TransportPosition::report() const noexcept
{
    const auto ppq = getPpq();
    const auto bar = timeline.barAtPpq (ppq);
    const auto secondsAtMove = timeline.timeAtPpq (movedToPpq);
    const auto seconds = secondsAtMove + static_cast<double> (samplesSinceMove) / sampleRate;

    Report report;
    report.ppq = ppq;
    report.barStartPpq = bar.startPpq;
    report.barCount = asCount (bar.index);
    report.bpm = timeline.tempoAtPpq (ppq);
    report.meter = bar.meter;

    if (std::isfinite (seconds))
        report.timeInSeconds = seconds;

    // Only the moment of the move is rounded, so the count grows by exactly the samples played.
    if (const auto sampleAtMove = asCount (std::round (secondsAtMove * sampleRate)))
        report.timeInSamples = *sampleAtMove + samplesSinceMove;

    return report;
}

double TransportPosition::ppqAfter (std::int64_t numSamples) const noexcept
{
    const auto played = samplesSinceMove + numSamples;

    // Skips the timeline, which would pull a position just before a bar line onto it.
    if (played == 0)
        return movedToPpq;

    return timeline.ppqAfterSeconds (movedToPpq, static_cast<double> (played) / sampleRate);
}

void TransportPosition::setSampleRate (double newSampleRate) noexcept
{
    // Needs the old rate, so it comes first: 24000 samples at 48000 Hz become 48000 at 96000 Hz.
    samplesSinceMove = std::llround (static_cast<double> (samplesSinceMove) * newSampleRate / sampleRate);
    sampleRate = newSampleRate;
}

void TransportPosition::moveTo (double ppq) noexcept
{
    movedToPpq = ppq;
    samplesSinceMove = 0;
}
