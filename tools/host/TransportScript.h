#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/** A scripted host session: what the transport does, one command per line.

    @code
    # comments run from '#' to the end of the line
    rate 48000            # 44100, 48000, 88200, 96000, 176400 or 192000 Hz
    block 256             # prepared block size, 1 to 8192 samples
    block 100 unprepared  # smaller blocks without a new prepare, as some hosts deliver them
    tempo 120             # bpm, above 0 and up to 999
    meter 7/8             # re-meters the bar the position is in
    play 4 bars           # plays for a duration: bars, ms, s, samples or blocks
    stop 500 ms           # stops the transport; blocks keep coming for the duration
    jump to bar 1         # moves the position to the start of a bar (1 is the first, up to 2^31)
    jump to ppq -2.5      # moves the position to any finite ppq, as a host may: 1e12, -5, 1e-300
    realtime on           # paces blocks at the audio rate (off: as fast as possible)
    record audio 7 ms     # the plays up to the next stop record the unit's clicks as a take, through
                          # an interface that adds 7 ms (-7: takes 7 ms off) its driver does not report;
                          # 'record midi' records the note the unit sends with each click
    play take from ppq 3.5 to ppq 7.5   # plays that stretch with the take's clicks in the plug-in's inputs
    wizard play-back      # in the plug-in's window: Settings, Auto-detect, the take's source, Next, Next
    wizard done           # Next on the wizard's last step
    @endcode

    Parsing needs no plug-in and no JUCE, so the format can be tested and fuzzed on its own.
*/
namespace TransportScript
{
    struct SetSampleRate   { int hertz = 0;                             bool operator== (const SetSampleRate&) const = default; };
    struct SetBlockSize    { int samples = 0; bool prepared = true;     bool operator== (const SetBlockSize&) const = default; };
    struct SetTempo        { double bpm = 0.0;                          bool operator== (const SetTempo&) const = default; };
    struct SetMeter        { int numerator = 0; int denominator = 0;    bool operator== (const SetMeter&) const = default; };
    struct SetRealtime     { bool enabled = false;                      bool operator== (const SetRealtime&) const = default; };
    struct JumpToBar       { std::int64_t bar = 0;                      bool operator== (const JumpToBar&) const = default; };
    struct JumpToPpq       { double ppq = 0.0;                          bool operator== (const JumpToPpq&) const = default; };

    struct Duration
    {
        enum class Unit { bars, milliseconds, seconds, samples, blocks };

        double amount = 0.0;
        Unit unit = Unit::bars;

        bool operator== (const Duration&) const = default;
    };

    enum class TakeSource { audio, midi };
    enum class WizardAction { toPlayBack, done };

    struct RecordTake      { TakeSource source = TakeSource::audio; double interfaceMs = 0.0;
                             bool operator== (const RecordTake&) const = default; };
    struct PlayTake        { double fromPpq = 0.0; double toPpq = 0.0;  bool operator== (const PlayTake&) const = default; };
    struct Wizard          { WizardAction action = WizardAction::toPlayBack; bool operator== (const Wizard&) const = default; };

    struct Play            { Duration duration;                         bool operator== (const Play&) const = default; };
    struct Stop            { Duration duration;                         bool operator== (const Stop&) const = default; };

    using Command = std::variant<SetSampleRate, SetBlockSize, SetTempo, SetMeter, SetRealtime, JumpToBar, JumpToPpq, Play, Stop,
                                 RecordTake, PlayTake, Wizard>;

    /** A command and the 1-based line it was written on. */
    struct Step
    {
        int line = 0;
        Command command;
    };

    struct Error
    {
        int line = 0;
        std::string message;

        /** "line N: message" */
        std::string describe() const;
    };

    /** The steps of every valid line and one error for every invalid line, both in line order. */
    struct ParseResult
    {
        std::vector<Step> steps;
        std::vector<Error> errors;

        bool succeeded() const noexcept   { return errors.empty(); }
    };

    ParseResult parse (std::string_view text);

    /** The command as one script line, which parses back to the same command. */
    std::string toText (const Command& command);

    /** The sample rates a script may ask for. */
    inline constexpr int supportedSampleRates[] { 44100, 48000, 88200, 96000, 176400, 192000 };

    inline constexpr int maxBlockSize = 8192;
    inline constexpr double maxTempo = 999.0;
    inline constexpr int maxNumerator = 64;
    /** The furthest bar a jump reaches: the last one a 32-bit bar count from 0 holds. */
    inline constexpr std::int64_t maxBar = std::int64_t { 1 } << 31;
    /** The longest play in bars; longer ones are typing mistakes, not scenarios. */
    inline constexpr int maxBarsToPlay = 100000;
    /** The most an interface's unreported latency may be, either way, in ms. */
    inline constexpr double maxInterfaceMs = 100.0;
    /** The longest take played back, in quarter notes. */
    inline constexpr double maxTakeQuarters = 64.0;
}
