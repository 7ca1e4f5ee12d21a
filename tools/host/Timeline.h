#pragma once

#include <vector>

/** The arrangement's tempo map and meter map, as a host keeps them.

    Positions are in quarter notes (ppq) from the start of the song, any finite value, negative
    before it; times in seconds; bars counted from 0 at ppq 0. Each map holds its first change at
    0 until a change is made before it; before its first change, that change's tempo or meter
    holds. A change rewrites the map from its point onwards, so a change followed by a jump back
    and a replay is met again where it was made.

    Durations are worked out from the distance between positions, never from a count since the
    start of the song, so they keep their precision wherever a host puts the play head; the maps
    are walked change by change, never bar by bar.
*/
class Timeline
{
public:
    struct Meter
    {
        int numerator = 4;
        int denominator = 4;

        double quartersPerBar() const noexcept   { return numerator * 4.0 / denominator; }
        bool operator== (const Meter&) const = default;
    };

    struct Bar
    {
        /** A whole number, in a double so that every finite position has its bar: exact up to
            2^53, beyond that as near as a finite double comes. */
        double index = 0.0;
        /** At or before the position the bar was asked for. */
        double startPpq = 0.0;
        Meter meter;
    };

    /** 120 bpm in 4/4. */
    Timeline();
    Timeline (double initialBpm, Meter initialMeter);

    double tempoAtPpq (double ppq) const noexcept;

    /** The bar holding ppq: a position on a bar line starts that bar. */
    Bar barAtPpq (double ppq) const noexcept;
    double ppqOfBar (double barIndex) const noexcept;

    /** The quarter notes from ppq to the position a number of bars (whole or not) after it, bar
        lengths following the meter map and the offset within the bar kept. */
    double quartersInBars (double ppq, double bars) const noexcept;

    /** How long the quarter notes from ppq on take (negative ones: those before it). */
    double secondsOfQuarters (double ppq, double quarters) const noexcept;

    /** The quarter notes that pass in the seconds (not negative) from ppq on. */
    double quartersInSeconds (double ppq, double seconds) const noexcept;

    /** The position the seconds (not negative) after ppq; one a hair before a bar line, from
        rounding, is on it. */
    double ppqAfterSeconds (double ppq, double seconds) const noexcept;

    /** Seconds from the start of the song; negative before it. */
    double timeAtPpq (double ppq) const noexcept;

    /** The tempo from ppq onwards; later tempo changes are dropped. */
    void setTempo (double ppq, double bpm);

    /** The meter from the start of the bar holding ppq onwards; later meter changes are dropped. */
    void setMeter (double ppq, Meter meter);

private:
    struct TempoChange
    {
        double ppq;
        double bpm;
    };

    struct MeterChange
    {
        double barIndex;
        double ppq;
        Meter meter;
    };

    const TempoChange& tempoChangeAtPpq (double ppq) const noexcept;
    const MeterChange& meterChangeAtPpq (double ppq) const noexcept;
    const MeterChange& meterChangeAtBar (double barIndex) const noexcept;

    /** Both sorted by position, never empty. */
    std::vector<TempoChange> tempoChanges;
    std::vector<MeterChange> meterChanges;
};
