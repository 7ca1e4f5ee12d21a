#pragma once

#include <cstdint>
#include <optional>

#include "Timeline.h"

/** Where the host's transport is in the song: the position it was last moved to, kept exactly
    as given (any finite ppq), and the samples played since. Everything a play head reports
    follows from these two on the Timeline, so a position far out in the song or before its
    start is reported as consistently as one near it.
*/
class TransportPosition
{
public:
    /** What a play head reports here. */
    struct Report
    {
        double ppq = 0.0;
        double barStartPpq = 0.0;
        /** The bar's index, 0 at the start of the song; nothing where a 64-bit count cannot hold it. */
        std::optional<std::int64_t> barCount;
        double bpm = 0.0;
        Timeline::Meter meter;
        /** Nothing where a double cannot hold the seconds from the start of the song. */
        std::optional<double> timeInSeconds;
        /** Nothing where a 64-bit count cannot hold the samples from the start of the song. */
        std::optional<std::int64_t> timeInSamples;
    };

    explicit TransportPosition (const Timeline& timelineToFollow) noexcept
        : timeline (timelineToFollow)
    {
    }

    Report report() const noexcept;

    double getPpq() const noexcept   { return ppqAfter (0); }
    /** Where the position will be once numSamples more have played. */
    double ppqAfter (std::int64_t numSamples) const noexcept;

    std::int64_t getSamplesSinceMove() const noexcept   { return samplesSinceMove; }

    /** Keeps the position in time, so the samples played since the move are rescaled. */
    void setSampleRate (double newSampleRate) noexcept;
    void moveTo (double ppq) noexcept;
    void advance (int numSamples) noexcept   { samplesSinceMove += numSamples; }

private:
    const Timeline& timeline;
    double sampleRate = 48000.0;
    double movedToPpq = 0.0;
    std::int64_t samplesSinceMove = 0;
};
