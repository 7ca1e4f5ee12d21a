/*
 * Takes the packets of a stream, joins their bytes into words for the decoder, and lifts the ticks
 * out of the decoder's events into its own list. Packets enter through receive, or through miss
 * when they were lost; the other methods hand out copies or counts under the same mutex. When
 * every word is recorded nothing is dropped; otherwise the decoder's events are cleared after each
 * packet and only the latest ticks stay.
 */
#include "StreamSink.h"

#include "QTavoProtocol.h"

#include <algorithm>

namespace units
{

void StreamSink::receive (std::uint32_t frame, std::span<const std::uint8_t> packet)
{
    std::lock_guard lock (mutex);
    // An odd last byte is ignored: 5 bytes make 2 words.
    const auto count = static_cast<std::uint16_t> (packet.size() / 2);
    const bool recordsWords = record == StreamRecord::everyWord;
    if (recordsWords)
        packetLog.push_back ({ frame, count });
    // Read before the pushes below, so it is the slot of this packet's first word. With 960 slots
    // seen before, a tick at 962.5 lies 2.5 slots into the packet.
    const auto firstSlot = static_cast<double> (decoder.slotsSeen());

    for (std::uint16_t position = 0; position < count; ++position)
    {
        // Low byte first: 0x34, 0x12 becomes 0x1234.
        const auto value = static_cast<std::uint16_t> (packet[2u * position] | (packet[2u * position + 1] << 8));
        if (recordsWords)
            received.push_back ({ frame, position, value });
        decoder.push (value);
    }

    // The ticks, with their pass, as they are heard: a watch asks for pages of them while the
    // bus is waiting to deliver the next packet.
    const auto& events = decoder.events();
    for (; eventsIndexed < events.size(); ++eventsIndexed)
    {
        const auto& event = events[eventsIndexed];
        // Events are taken in stream order, so a start counts for the ticks after it, and ticks
        // before the first start have pass 0. A tick at beat 2, tick 10 is stored as 2 * 768 + 10
        // = 1546.
        if (event.kind == SyncStreamDecoder::Event::Kind::start)
            ++passes;
        else if (event.kind == SyncStreamDecoder::Event::Kind::tick)
            heardTicks.push_back ({ event.time(), passes, event.position.beat * 768 + event.position.tick, frame,
                                    event.time() - firstSlot });
    }

    if (! recordsWords)
    {
        // The log and its index are reset together; an old index would skip events of the next
        // packet.
        decoder.forgetEvents();
        eventsIndexed = 0;

        // Counting each dropped tick keeps the numbering stable: a tick keeps its number when
        // earlier ones go.
        for (; heardTicks.size() > ticksKept; ++ticksForgotten)
            heardTicks.pop_front();
    }
}

void StreamSink::miss (std::span<const std::uint8_t> packet)
{
    std::lock_guard lock (mutex);
    // The decoder is not told of the packet, so its slot count does not move.
    ++lost.packets;

    for (std::size_t i = 0; i + 1 < packet.size(); i += 2)
        if ((packet[i] | (packet[i + 1] << 8)) != SYNC_WORD_EMPTY)
            ++lost.words;
}

std::vector<StreamSink::Word> StreamSink::words() const
{
    std::lock_guard lock (mutex);
    return { received.begin(), received.end() };
}

std::vector<StreamSink::Packet> StreamSink::packets() const
{
    std::lock_guard lock (mutex);
    return { packetLog.begin(), packetLog.end() };
}

SyncStreamDecoder::UnitState StreamSink::followed() const
{
    std::lock_guard lock (mutex);
    return decoder.state();
}

std::vector<SyncStreamDecoder::Event> StreamSink::events() const
{
    std::lock_guard lock (mutex);
    return { decoder.events().begin(), decoder.events().end() };
}

std::size_t StreamSink::wordCount() const
{
    std::lock_guard lock (mutex);
    return static_cast<std::size_t> (decoder.slotsSeen());
}

std::size_t StreamSink::malformedWords() const
{
    std::lock_guard lock (mutex);
    return decoder.malformedWords();
}

std::vector<SyncStreamDecoder::MalformedWord> StreamSink::lastMalformed() const
{
    std::lock_guard lock (mutex);
    return { decoder.lastMalformed().begin(), decoder.lastMalformed().end() };
}

StreamSink::Losses StreamSink::losses() const
{
    std::lock_guard lock (mutex);
    return lost;
}

std::size_t StreamSink::tickCount() const
{
    std::lock_guard lock (mutex);
    return ticksForgotten + heardTicks.size();
}

std::size_t StreamSink::firstKeptTick() const
{
    std::lock_guard lock (mutex);
    return ticksForgotten;
}

std::vector<StreamSink::HeardTick> StreamSink::ticks (std::size_t first, std::size_t limit) const
{
    std::lock_guard lock (mutex);
    // Turns a tick number into an index among the kept ones. With 100 forgotten, first = 130 gives
    // 30 and first = 40 gives 0; a number past the end gives an empty result.
    const auto kept = std::max (first, ticksForgotten) - ticksForgotten;
    const auto begin = heardTicks.begin() + static_cast<std::ptrdiff_t> (std::min (kept, heardTicks.size()));
    const auto count = std::min (limit, static_cast<std::size_t> (heardTicks.end() - begin));
    return { begin, begin + static_cast<std::ptrdiff_t> (count) };
}

std::size_t StreamSink::recordedBytes() const
{
    std::lock_guard lock (mutex);
    return received.size() * sizeof (Word) + packetLog.size() * sizeof (Packet)
           + decoder.events().size() * sizeof (SyncStreamDecoder::Event) + heardTicks.size() * sizeof (HeardTick);
}

} // namespace units
