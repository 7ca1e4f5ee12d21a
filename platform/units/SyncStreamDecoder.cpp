/*
 * Decodes a stream of words one at a time into a log of events and the state a unit would follow.
 * Each word is first offered to the open group, if there is one; a word that does not continue it
 * closes the group as malformed and is then read afresh by its kind. Partial tempo and song
 * position values wait in the pending fields, and the state changes only once their group is
 * complete. A small ring of recent words supplies the surroundings of malformed ones.
 */
#include "SyncStreamDecoder.h"

#include <algorithm>

#include "QTavoProtocol.h"

SyncStreamDecoder::Event SyncStreamDecoder::eventAt (Event::Kind kind, std::int64_t slot) noexcept
{
    Event event;
    event.kind = kind;
    event.slot = slot;
    return event;
}

int SyncStreamDecoder::beatsPerBar (int numerator, int denominator) noexcept
{
    if (numerator <= 0 || denominator <= 0)
        return 4;

    // The division rounds down: 7/8 gives 28 / 8 = 3 beats, and 1/8 gives 0, which is raised to 1.
    // The product is formed in 64 bits so that a large numerator cannot overflow.
    return static_cast<int> (std::clamp (std::int64_t { numerator } * 4 / denominator, std::int64_t { 1 }, std::int64_t { 255 }));
}

void SyncStreamDecoder::advance (Position& position) const noexcept
{
    if (++position.tick < SYNC_TICKS_PER_QUARTER)
        return;

    position.tick = 0;

    // The test is >= because the meter can shrink in mid-bar: at beat 3 when 2/4 arrives, the next
    // carry reaches 4 and still wraps to 0.
    if (++position.beat >= static_cast<std::uint32_t> (beatsPerBar (unit.numerator, unit.denominator)))
    {
        position.beat = 0;
        // Bars wrap at 18 bits, the width of the bar field in a song position: 262143 is followed
        // by 0.
        position.bar = (position.bar + 1) & ((1u << 18) - 1);
    }
}

void SyncStreamDecoder::finishPending()
{
    // The fault is noted at the group's first word, not at the word that cut it short.
    if (pending != Pending::none)
        noteMalformed (pendingSlot);

    pending = Pending::none;
}

void SyncStreamDecoder::noteMalformed (std::int64_t slot)
{
    // A group is cut at most two slots after its first word: its words before it are still here.
    static_assert (wordsAround + 3 <= static_cast<int> (std::tuple_size_v<decltype (recent)>));

    ++malformed;

    MalformedWord seen;
    seen.slot = slot;
    // The ring holds 16 words, so slot 20 is found at index 4.
    seen.word = recent[static_cast<std::size_t> (slot) % recent.size()];
    // Early in the stream fewer words come before: slot 2 starts its surroundings at slot 0.
    seen.firstSlot = std::max<std::int64_t> (0, slot - wordsAround);

    // nextSlot is already one past the word being pushed, so this copy ends with that word. Later
    // ones are added by completeMalformed.
    for (auto s = seen.firstSlot; s < nextSlot; ++s)
        seen.around.push_back (recent[static_cast<std::size_t> (s) % recent.size()]);

    if (malformedSeen.size() == malformedKept)
        malformedSeen.pop_front();

    malformedSeen.push_back (std::move (seen));
}

// Gives the newest word to the stored entries still short of words after them. An entry for slot
// 10 accepts words up to slot 16, and the length check lets a word in only if it directly follows
// the last one held, so there are no gaps or repeats.
void SyncStreamDecoder::completeMalformed (std::uint16_t word)
{
    // Only the latest ones can still wait for words after them.
    for (auto seen = malformedSeen.rbegin(); seen != malformedSeen.rend() && seen->slot + wordsAround >= nextSlot - 1; ++seen)
        if (seen->firstSlot + static_cast<std::int64_t> (seen->around.size()) == nextSlot - 1)
            seen->around.push_back (word);
}

void SyncStreamDecoder::push (std::span<const std::uint16_t> words)
{
    for (auto word : words)
        push (word);
}

void SyncStreamDecoder::push (std::uint16_t word)
{
    const auto slot = nextSlot++;
    // Stored before decoding, because noteMalformed reads the word and its neighbours from the
    // ring.
    recent[static_cast<std::size_t> (slot) % recent.size()] = word;
    completeMalformed (word);

    const auto kind = word & SYNC_WORD_KIND_MASK;
    const auto payload = static_cast<std::uint32_t> (word & SYNC_WORD_PAYLOAD_MASK);

    // Multi-word groups: each continuation must follow in the very next slot.
    if (pending == Pending::tempoFraction && (word & 0xF800u) == SYNC_WORD_TEMPO_FRACTION)
    {
        auto event = eventAt (Event::Kind::tempo, pendingSlot);
        // The low 11 bits are a fraction in 1/2048: an integer word of 120 followed by 1024 gives
        // 120.5 bpm.
        event.tempo = pendingValue + (word & 0x7FFu) / 2048.0;
        unit.tempo = event.tempo;
        log.push_back (event);
        pending = Pending::none;
        return;
    }

    if (pending == Pending::songPositionMid && kind == SYNC_WORD_SONG_POSITION_MID)
    {
        pendingValue = (pendingValue << 12) | payload;
        pending = Pending::songPositionLow;
        return;
    }

    if (pending == Pending::songPositionLow && kind == SYNC_WORD_SONG_POSITION_LOW)
    {
        // Widened to 64 bits before the shift, as 36 bits do not fit in 32. From the top they hold
        // 18 bits of bar, 8 of beat and 10 of tick: bar 2, beat 1, tick 5 is 524288 + 1024 + 5 =
        // 525317.
        const auto bits = (static_cast<std::uint64_t> (pendingValue) << 12) | payload;   // 36 bits
        auto event = eventAt (Event::Kind::songPosition, pendingSlot);
        event.position = { static_cast<std::uint32_t> (bits >> 18) & ((1u << 18) - 1),
                           static_cast<std::uint32_t> (bits >> 10) & 0xFF,
                           static_cast<std::uint32_t> (bits) & 0x3FF };
        unit.position = event.position;
        log.push_back (event);
        pending = Pending::none;
        return;
    }

    // Reached when the word continued no group. An empty word also cuts an open group, so this
    // comes before the empty test.
    finishPending();

    if (word == SYNC_WORD_EMPTY)
        return;

    switch (kind)
    {
        case SYNC_WORD_KIND_CONTROL:
        {
            if (word == SYNC_WORD_START || word == SYNC_WORD_START_AUTOPLAY)
            {
                auto event = eventAt (Event::Kind::start, slot);
                event.autoplay = (word == SYNC_WORD_START_AUTOPLAY);
                unit.running = true;
                unit.autoplay = event.autoplay;
                log.push_back (event);
            }
            else if (word == SYNC_WORD_STOP)
            {
                // A repeated stop logs nothing, whereas each start is logged, even while running.
                if (unit.running)
                    log.push_back (eventAt (Event::Kind::stop, slot));

                unit.running = false;
            }
            else if (word == SYNC_WORD_FILLER)
            {
                log.push_back (eventAt (Event::Kind::filler, slot));
            }
            else if ((word & 0xFF00u) == SYNC_WORD_HOST_CODE)
            {
                // Kept apart from pending, so an empty word before the trailer does not cut the
                // code off. A second code before the trailer replaces the first.
                pendingHostCode = word & 0xFF;
                pendingSlot = slot;
            }
            else if (word == SYNC_WORD_HOST_CODE_TRAILER && pendingHostCode >= 0)
            {
                auto event = eventAt (Event::Kind::hostCode, pendingSlot);
                event.hostCode = pendingHostCode;
                unit.hostCode = pendingHostCode;
                pendingHostCode = -1;
                log.push_back (event);
            }
            else
            {
                noteMalformed (slot);
            }
            return;
        }

        case SYNC_WORD_KIND_TIME_SIGNATURE:
        {
            auto event = eventAt (Event::Kind::timeSignature, slot);
            // The denominator is sent halved: payload 0x64 means 6/8.
            event.numerator = static_cast<int> (payload >> 4);
            event.denominator = static_cast<int> (payload & 0xF) * 2;
            unit.numerator = event.numerator;
            unit.denominator = event.denominator;
            log.push_back (event);
            return;
        }

        case SYNC_WORD_KIND_TEMPO:
        {
            if ((word & 0xF800u) != SYNC_WORD_TEMPO_INTEGER)
            {
                noteMalformed (slot);   // a fraction without its integer word
                return;
            }

            pending = Pending::tempoFraction;
            pendingSlot = slot;
            pendingValue = word & 0x7FFu;
            return;
        }

        case SYNC_WORD_KIND_TICK:
        {
            auto event = eventAt (Event::Kind::tick, slot);
            event.phase = static_cast<int> (payload);
            // Copied before advance, so the event holds the tick's own position. Ticks move the
            // position whether or not a start was heard.
            event.position = unit.position;
            advance (unit.position);
            log.push_back (event);
            return;
        }

        case SYNC_WORD_SONG_POSITION_HIGH:
            pending = Pending::songPositionMid;
            pendingSlot = slot;
            pendingValue = payload;
            return;

        default:
            noteMalformed (slot);
            return;
    }
}
