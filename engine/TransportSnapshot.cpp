/*
 * Copies the host's play head into a plain snapshot, dropping unusable values on the way, and
 * derives the bar length from its time signature. The checks made while reading are what the two
 * bar calculations rely on.
 */
#include "TransportSnapshot.h"

#include <algorithm>
#include <cmath>

namespace
{
    std::optional<double> finite (const juce::Optional<double>& value)
    {
        if (value.hasValue() && std::isfinite (*value))
            return *value;

        return std::nullopt;
    }

    std::optional<double> quarterNotes (const juce::Optional<double>& value)
    {
        if (const auto quarters = finite (value); quarters && std::abs (*quarters) <= TransportSnapshot::maxPositionQuarters)
            return quarters;

        return std::nullopt;
    }
}

int TransportSnapshot::beatsPerBar() const noexcept
{
    // The 64-bit product cannot overflow for a large numerator. The division truncates, so 3/16
    // gives 0 and is raised to 1.
    return static_cast<int> (std::clamp (std::int64_t { numerator } * 4 / denominator, std::int64_t { 1 }, std::int64_t { 255 }));
}

double TransportSnapshot::barLength() const noexcept
{
    return std::clamp (numerator * 4.0 / denominator, 1.0, 255.0);
}

TransportSnapshot readTransport (juce::AudioPlayHead* playHead)
{
    TransportSnapshot snapshot;

    if (playHead == nullptr)
        return snapshot;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return snapshot;

    // Numerator and denominator are accepted only as a pair; otherwise 4/4 stays, so the bar
    // calculations never divide by zero.
    if (const auto signature = position->getTimeSignature();
        signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        snapshot.numerator = signature->numerator;
        snapshot.denominator = signature->denominator;
    }

    snapshot.bpm = finite (position->getBpm());
    snapshot.ppqPosition = quarterNotes (position->getPpqPosition());
    snapshot.ppqPositionOfLastBarStart = quarterNotes (position->getPpqPositionOfLastBarStart());

    // An integer sample count has no NaN or infinity to filter out.
    if (const auto samples = position->getTimeInSamples(); samples.hasValue())
        snapshot.timeInSamples = *samples;

    snapshot.isPlaying = position->getIsPlaying();
    return snapshot;
}
