#pragma once

#include "SyncStreamDecoder.h"
#include "UnitConfig.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace units
{

/** The unit's isochronous OUT sink: feeds the words, one per slot, to the decoder of what the unit
    follows and keeps the ticks it heard; when asked to, it also records every word with the frame
    and the packet position it arrived in, and the decoded events. */
class StreamSink
{
public:
    struct Word
    {
        std::uint32_t frame = 0;
        std::uint16_t position = 0;     // index of the word inside its packet
        std::uint16_t value = 0;
    };

    struct Packet
    {
        std::uint32_t frame = 0;
        std::uint16_t words = 0;
    };

    /** What the unit lost: packets that never reached it, and the non-empty words in them. */
    struct Losses
    {
        std::uint64_t packets = 0;
        std::uint64_t words = 0;
    };

    /** A tick heard: when, in which pass of the transport (the number of starts heard before
        it), and its place in its bar in ticks (beat x 768 + tick). When is told twice: in slots of
        the stream, which the driver's drift steps stretch and shrink, and on the bus's clock, as
        the bus frame whose packet carried the tick (a word of its own) and the slots from that
        packet's first word to the tick. */
    struct HeardTick
    {
        double slot = 0.0;
        std::uint32_t pass = 0;
        std::uint32_t intoBar = 0;
        std::uint32_t frame = 0;
        double slotInPacket = 0.0;
    };

    explicit StreamSink (StreamRecord kept = StreamRecord::everyWord) : record (kept) {}

    void receive (std::uint32_t frame, std::span<const std::uint8_t> packet);
    void miss (std::span<const std::uint8_t> packet);

    /** Empty unless the sink records every word. */
    std::vector<Word> words() const;
    std::vector<Packet> packets() const;
    /** Unless the sink records every word, only the events of the last packet received. */
    SyncStreamDecoder::UnitState followed() const;
    std::vector<SyncStreamDecoder::Event> events() const;

    std::size_t wordCount() const;
    std::size_t malformedWords() const;
    /** The latest words the unit could not use, with the words around them. */
    std::vector<SyncStreamDecoder::MalformedWord> lastMalformed() const;
    Losses losses() const;
    /** Unless it records every word, the sink keeps only its latest ticks: about 23 minutes of
        playing at 120 bpm, for a comparison with the host's record of a song. */
    static constexpr std::size_t ticksKept = std::size_t { 1 } << 21;

    /** Every tick heard, kept or not. */
    std::size_t tickCount() const;
    /** The number of the earliest tick still kept. */
    std::size_t firstKeptTick() const;
    /** At most limit ticks, from number first on, or from the earliest kept if that is later. */
    std::vector<HeardTick> ticks (std::size_t first, std::size_t limit) const;

    /** The bytes its records of the stream hold: words, packets, decoded events and ticks. */
    std::size_t recordedBytes() const;

private:
    const StreamRecord record;
    mutable std::mutex mutex;
    // Pieces, not one block: a copy of millions of words on growth would hold up the bus.
    std::deque<Word> received;
    std::deque<Packet> packetLog;
    SyncStreamDecoder decoder;
    Losses lost;
    std::deque<HeardTick> heardTicks;
    std::size_t ticksForgotten = 0;
    std::size_t eventsIndexed = 0;   // decoder events already looked at for ticks
    std::uint32_t passes = 0;
};

} // namespace units
