#pragma once

#include <vector>

/** The arrangement's tempo map and meter map, as a host keeps them.

    Positions are in quarter notes (ppq) from the start of the song, times in seconds from there,
    bars counted from 0. Both maps start at 0 and are rewritten from the point of a change
    onwards, so a change followed by a jump back and a replay is met again where it was made.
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
        int index = 0;
        double startPpq = 0.0;
        Meter meter;
    };

    /** 120 bpm in 4/4. */
    Timeline();
    Timeline (double initialBpm, Meter initialMeter);

    double ppqAtTime (double seconds) const noexcept;
    double timeAtPpq (double ppq) const noexcept;
    double tempoAtPpq (double ppq) const noexcept;

    /** The bar holding ppq; a position a hair before a bar line counts as on it. */
    Bar barAtPpq (double ppq) const noexcept;
    double ppqOfBar (int barIndex) const noexcept;

    /** The position a number of bars (whole or not) after ppq, bar lengths following the meter map. */
    double ppqAfterBars (double ppq, double bars) const noexcept;

    /** The tempo from ppq onwards; later tempo changes are dropped. */
    void setTempo (double ppq, double bpm);

    /** The meter from the start of the bar holding ppq onwards; later meter changes are dropped. */
    void setMeter (double ppq, Meter meter);

private:
    struct TempoChange
    {
        double ppq;
        double seconds;
        double bpm;
    };

    struct MeterChange
    {
        int barIndex;
        double ppq;
        Meter meter;
    };

    const TempoChange& tempoChangeAtPpq (double ppq) const noexcept;
    const MeterChange& meterChangeAtPpq (double ppq) const noexcept;
    const MeterChange& meterChangeAtBar (int barIndex) const noexcept;

    std::vector<TempoChange> tempoChanges;
    std::vector<MeterChange> meterChanges;
};
