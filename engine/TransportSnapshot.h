#pragma once

#include <cstdint>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

/** What the stream writer takes from the host's play head for one block.

    Values the host does not give (or gives as NaN or infinity) are absent, and so are positions
    beyond 2^31 quarter notes either way: no song is that long, and the writer's tick counts would
    not hold them. A time signature whose numerator or denominator is not positive counts as absent
    (4/4).
*/
struct TransportSnapshot
{
    int numerator = 4;
    int denominator = 4;
    std::optional<double> bpm;
    std::optional<double> ppqPosition;
    std::optional<double> ppqPositionOfLastBarStart;
    std::optional<std::int64_t> timeInSamples;
    bool isPlaying = false;

    /** Whole quarter notes per bar: numerator x 4 / denominator, kept within 1 to 255 (the beat
        field of the song position has 8 bits). 6/8 and 7/8 both give 3. */
    int beatsPerBar() const noexcept;

    /** The bar's length in quarter notes (3.5 for 7/8), kept within the 1 to 255 beats the unit
        counts to a bar: a bar shorter than a quarter note is counted as one. */
    double barLength() const noexcept;

    static constexpr double maxPositionQuarters = 2147483648.0;
};

/** Reads the play head; no play head or no position gives a snapshot without any field. */
TransportSnapshot readTransport (juce::AudioPlayHead* playHead);
