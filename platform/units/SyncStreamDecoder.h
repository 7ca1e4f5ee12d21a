#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

/** Turns a SyncWord stream back into what a unit follows: transport, tempo, meter, song position,
    host code, and the time of every tick in slots (slot index plus phase / 4096).

    Every word pushed is one slot of the stream; empty words count. Incomplete groups (a tempo
    word without its fraction, a song position cut short) are dropped and counted as malformed;
    the last few malformed words are kept with the words around them, to show what cut them.
*/
class SyncStreamDecoder
{
public:
    struct Position
    {
        std::uint32_t bar = 0;
        std::uint32_t beat = 0;
        std::uint32_t tick = 0;

        bool operator== (const Position&) const = default;
    };

    struct Event
    {
        enum class Kind { start, stop, tempo, timeSignature, songPosition, hostCode, tick, filler };

        Kind kind = Kind::tick;
        std::int64_t slot = 0;   // slot of the event's first word
        int phase = 0;           // tick: position inside the slot in 1/4096
        double tempo = 0.0;      // tempo: bpm
        int numerator = 0;       // time signature
        int denominator = 0;
        bool autoplay = false;   // start
        int hostCode = 0;
        Position position;       // song position: the position received; tick: the position it played

        /** A tick's time in slots. */
        double time() const noexcept { return static_cast<double> (slot) + phase / 4096.0; }
    };

    struct UnitState
    {
        bool running = false;
        bool autoplay = false;
        double tempo = 0.0;
        int numerator = 4;
        int denominator = 4;
        int hostCode = -1;        // -1 until a host code arrives
        Position position;        // of the next tick
    };

    /** A word the unit could not use: a stray word, or the first word of a group cut short. */
    struct MalformedWord
    {
        std::int64_t slot = 0;
        std::uint16_t word = 0;
        std::int64_t firstSlot = 0;           // the slot of around.front()
        std::vector<std::uint16_t> around;    // from wordsAround slots before the word to wordsAround after it
    };

    static constexpr int wordsAround = 6;
    static constexpr std::size_t malformedKept = 8;

    void push (std::uint16_t word);
    void push (std::span<const std::uint16_t> words);

    const UnitState& state() const noexcept              { return unit; }
    const std::deque<Event>& events() const noexcept     { return log; }
    /** Drops the events logged so far; what the unit follows is kept. */
    void forgetEvents() noexcept                         { log.clear(); }
    std::int64_t slotsSeen() const noexcept              { return nextSlot; }
    std::size_t malformedWords() const noexcept          { return malformed; }
    /** The latest malformed words, oldest first; the words after the last ones may still be coming. */
    const std::deque<MalformedWord>& lastMalformed() const noexcept { return malformedSeen; }

    /** Quarter notes per bar for a meter, as the unit counts beats: numerator x 4 / denominator,
        within 1 to 255. */
    static int beatsPerBar (int numerator, int denominator) noexcept;

private:
    static Event eventAt (Event::Kind, std::int64_t slot) noexcept;
    void finishPending();
    void noteMalformed (std::int64_t slot);
    void completeMalformed (std::uint16_t word);
    void advance (Position&) const noexcept;

    enum class Pending { none, tempoFraction, songPositionMid, songPositionLow };

    UnitState unit;
    std::deque<Event> log;   // grows a piece at a time: a unit model records while the bus waits
    std::int64_t nextSlot = 0;
    std::size_t malformed = 0;
    std::deque<MalformedWord> malformedSeen;
    std::array<std::uint16_t, 16> recent {};   // the latest words, by slot modulo 16

    Pending pending = Pending::none;
    std::int64_t pendingSlot = 0;
    std::uint32_t pendingValue = 0;
    int pendingHostCode = -1;
};
