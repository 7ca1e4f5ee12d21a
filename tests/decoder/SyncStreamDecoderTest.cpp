#include <gtest/gtest.h>

#include <vector>

#include "SyncStreamDecoder.h"

using Kind = SyncStreamDecoder::Event::Kind;

TEST (SyncStreamDecoder, FollowsAPlayPass)
{
    const std::vector<std::uint16_t> stream = {
        0x5011,                   // 0: start with autoplay
        0xB000, 0xC000, 0xDAFF,   // 1: position bar 0, beat 2, tick 767
        0x0000,
        0x7878, 0x7400,           // 5: 120.5 bpm
        0x6032,                   // 7: 3/4
        0x5907, 0x0000, 0xA800,   // 8: host code 7 ... its trailer comes in the next free slot
        0x5A02,                   // 11
        0x0000, 0xA123,           // 13: tick at 13 + 0x123 / 4096
        0xB000, 0xC0C0, 0xD000,   // 14: position bar 3, beat 0, tick 0
        0xA000,                   // 17
        0x5020,                   // 18: stop
    };

    SyncStreamDecoder decoder;
    decoder.push (stream);

    const auto& events = decoder.events();
    std::vector<Kind> kinds;
    for (const auto& e : events)
        kinds.push_back (e.kind);

    EXPECT_EQ (kinds, (std::vector<Kind> { Kind::start, Kind::songPosition, Kind::tempo, Kind::timeSignature, Kind::tick,
                                           Kind::hostCode, Kind::tick, Kind::songPosition, Kind::tick, Kind::stop }));

    EXPECT_TRUE (events[0].autoplay);
    EXPECT_EQ (events[2].slot, 5);
    EXPECT_DOUBLE_EQ (events[2].tempo, 120.5);
    EXPECT_EQ (events[3].numerator, 3);
    EXPECT_EQ (events[3].denominator, 4);
    EXPECT_EQ (events[5].hostCode, 7);
    EXPECT_EQ (events[5].slot, 8);

    // The tick at 10 plays 0.2.767; in 3/4 the next one is bar 1.
    EXPECT_EQ (events[4].position, (SyncStreamDecoder::Position { 0, 2, 767 }));
    EXPECT_DOUBLE_EQ (events[4].time(), 10.5);
    EXPECT_EQ (events[6].position, (SyncStreamDecoder::Position { 1, 0, 0 }));
    EXPECT_DOUBLE_EQ (events[6].time(), 13.0 + 0x123 / 4096.0);
    EXPECT_EQ (events[8].position, (SyncStreamDecoder::Position { 3, 0, 0 }));

    EXPECT_FALSE (decoder.state().running);
    EXPECT_EQ (decoder.state().position, (SyncStreamDecoder::Position { 3, 0, 1 }));
    EXPECT_EQ (decoder.slotsSeen(), 19);
    EXPECT_EQ (decoder.malformedWords(), 0u);
}

TEST (SyncStreamDecoder, DropsBrokenGroups)
{
    struct Case { std::vector<std::uint16_t> words; std::size_t malformed; };
    const Case cases[] = {
        { { 0x7878, 0x0000, 0x7400 }, 2 },   // the fraction must follow at once; a lone fraction is malformed too
        { { 0xB000, 0xC000, 0x0000 }, 1 },   // a position cut short
        { { 0xC000, 0xD000 }, 2 },           // continuations without their first word
        { { 0x5A02 }, 1 },                   // a trailer without its host code
        { { 0x1234, 0x5FFF }, 2 },           // kinds the stream never carries
    };

    for (const auto& c : cases)
    {
        SyncStreamDecoder decoder;
        decoder.push (c.words);
        decoder.push (std::uint16_t { 0 });
        EXPECT_EQ (decoder.malformedWords(), c.malformed);

        for (const auto& e : decoder.events())
            EXPECT_NE (e.kind, Kind::tempo);
    }
}

TEST (SyncStreamDecoder, KeepsTheLatestMalformedWordsWithTheWordsAroundThem)
{
    // A song position cut short at slot 10 by a tick, with words before and after it.
    std::vector<std::uint16_t> stream (8, 0x0000);
    stream.insert (stream.end(), { 0xA000, 0x0000, 0xB000, 0xC000, 0xA123, 0x0000, 0x7878, 0x7400, 0x0000, 0x0000, 0x0000 });

    SyncStreamDecoder decoder;
    decoder.push (stream);

    ASSERT_EQ (decoder.lastMalformed().size(), 1u);
    const auto& seen = decoder.lastMalformed().front();
    EXPECT_EQ (seen.slot, 10);
    EXPECT_EQ (seen.word, 0xB000);
    EXPECT_EQ (seen.firstSlot, 4);
    EXPECT_EQ (seen.around, (std::vector<std::uint16_t> { 0x0000, 0x0000, 0x0000, 0x0000, 0xA000, 0x0000, 0xB000,
                                                         0xC000, 0xA123, 0x0000, 0x7878, 0x7400, 0x0000 }));

    // Only the latest are kept, and the words after the last one are taken as they arrive: a stray
    // word at the very start has none before it.
    SyncStreamDecoder many;
    many.push (std::uint16_t { 0x1234 });
    for (int i = 0; i < 20; ++i)
        many.push (std::vector<std::uint16_t> { 0x0000, 0x1000 | static_cast<std::uint16_t> (i) });
    many.push (std::vector<std::uint16_t> { 0x0000, 0xA000 });

    EXPECT_EQ (many.malformedWords(), 21u);
    ASSERT_EQ (many.lastMalformed().size(), SyncStreamDecoder::malformedKept);
    const auto& last = many.lastMalformed().back();
    EXPECT_EQ (last.word, 0x1013);
    EXPECT_EQ (last.slot, 40);
    EXPECT_EQ (last.around, (std::vector<std::uint16_t> { 0x1010, 0x0000, 0x1011, 0x0000, 0x1012, 0x0000, 0x1013, 0x0000, 0xA000 }));

    SyncStreamDecoder first;
    first.push (std::vector<std::uint16_t> { 0x1234, 0x0000 });
    ASSERT_EQ (first.lastMalformed().size(), 1u);
    EXPECT_EQ (first.lastMalformed().front().firstSlot, 0);
    EXPECT_EQ (first.lastMalformed().front().around, (std::vector<std::uint16_t> { 0x1234, 0x0000 }));
}
