// What a unit's sink keeps of a long stream: a device host's units keep their latest ticks and
// nothing of the stream itself, so its memory does not grow with the time it streams.

#include "StreamSink.h"

#include "QTavoProtocol.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

constexpr std::uint32_t packetsPerMinute = 60'000;   // one packet per 1-ms frame
constexpr std::size_t wordsPerPacket = 48;           // 48 kHz

/** Feeds the sink minutes of stream in frame time, no wall clock: while playing a tick every 32
    slots (about 120 bpm), while stopped nothing but empty words. */
class Stream
{
public:
    explicit Stream (units::StreamSink& into) : sink (into) {}

    void send (std::uint16_t word)
    {
        packet.fill (SYNC_WORD_EMPTY);
        packet[0] = word;
        deliver();
    }

    void minutes (double count, bool playing)
    {
        for (auto left = static_cast<std::uint32_t> (count * packetsPerMinute); left > 0; --left)
        {
            for (std::size_t i = 0; i < packet.size(); ++i)
                packet[i] = playing && (slot + i) % 32 == 0 ? std::uint16_t (SYNC_WORD_KIND_TICK | 0x800) : std::uint16_t (SYNC_WORD_EMPTY);
            deliver();
        }
    }

private:
    void deliver()
    {
        sink.receive (frame++, { reinterpret_cast<const std::uint8_t*> (packet.data()), sizeof (packet) });
        slot += packet.size();
    }

    units::StreamSink& sink;
    std::array<std::uint16_t, wordsPerPacket> packet {};
    std::uint32_t frame = 0;
    std::uint64_t slot = 0;
};

TEST (StreamRecord, AUnitThatKeepsOnlyTicksHoldsAWindowOfThemHoweverLongItStreams)
{
    using units::StreamSink;
    StreamSink sink (units::StreamRecord::ticksOnly);
    Stream stream (sink);
    constexpr auto ticksPerMinute = packetsPerMinute * wordsPerPacket / 32;

    stream.send (SYNC_WORD_START);
    stream.minutes (1, true);
    ASSERT_EQ (sink.tickCount(), ticksPerMinute);
    const auto bytesAfterAMinute = sink.recordedBytes();
    EXPECT_EQ (bytesAfterAMinute, ticksPerMinute * sizeof (StreamSink::HeardTick)) << "the ticks and nothing else";

    // Stopped for a while: the stream goes on, the record does not grow.
    stream.send (SYNC_WORD_STOP);
    stream.minutes (10, false);
    EXPECT_EQ (sink.recordedBytes(), bytesAfterAMinute);
    EXPECT_EQ (sink.wordCount(), (11 * packetsPerMinute + 2) * wordsPerPacket) << "every slot is still counted";
    EXPECT_FALSE (sink.followed().running);

    // Playing for longer than the window: the earliest ticks go, the count goes on.
    stream.send (SYNC_WORD_START);
    stream.minutes (24, true);
    const auto heard = 25 * ticksPerMinute;
    ASSERT_GT (heard, StreamSink::ticksKept);
    EXPECT_EQ (sink.tickCount(), heard);
    EXPECT_EQ (sink.recordedBytes(), StreamSink::ticksKept * sizeof (StreamSink::HeardTick));
    EXPECT_EQ (sink.firstKeptTick(), heard - StreamSink::ticksKept);
    EXPECT_EQ (sink.ticks (0, 1).at (0).slot, sink.ticks (sink.firstKeptTick(), 1).at (0).slot) << "asked for forgotten ticks, the earliest kept";
    EXPECT_EQ (sink.ticks (heard - 1, 5).size(), 1u);
    EXPECT_EQ (sink.ticks (heard - 1, 1).at (0).pass, 2u) << "the second pass, counted from the starts heard";
    EXPECT_TRUE (sink.words().empty());
    EXPECT_TRUE (sink.events().empty());
}

TEST (StreamRecord, AUnitThatKeepsEveryWordRecordsTheStream)
{
    units::StreamSink sink (units::StreamRecord::everyWord);
    Stream stream (sink);

    stream.send (SYNC_WORD_START);
    stream.minutes (0.1, true);
    EXPECT_EQ (sink.words().size(), sink.wordCount());
    EXPECT_EQ (sink.packets().size(), packetsPerMinute / 10 + 1);
    EXPECT_EQ (sink.events().size(), sink.tickCount() + 1) << "the start and every tick";
    EXPECT_GT (sink.recordedBytes(), sink.wordCount() * sizeof (units::StreamSink::Word));
}

// Each tick is timed on the bus as well: the frame whose packet carried it and the slots into
// that packet, its phase included, however the stream's own slot count runs.
TEST (StreamRecord, ATickKeepsTheFrameThatCarriedItAndItsPlaceInThePacket)
{
    units::StreamSink sink (units::StreamRecord::ticksOnly);
    Stream stream (sink);

    stream.send (SYNC_WORD_START);                                   // frame 0
    stream.minutes (2.0 / packetsPerMinute, true);                   // frames 1 and 2: slots 48 to 143

    const auto ticks = sink.ticks (0, 10);
    ASSERT_EQ (ticks.size(), 3u) << "at slots 64, 96 and 128";
    const std::pair<std::uint32_t, double> expected[] = { { 1, 16.5 }, { 2, 0.5 }, { 2, 32.5 } };
    for (std::size_t i = 0; i < ticks.size(); ++i)
    {
        EXPECT_EQ (ticks[i].frame, expected[i].first) << i;
        EXPECT_DOUBLE_EQ (ticks[i].slotInPacket, expected[i].second) << i;
        EXPECT_DOUBLE_EQ (ticks[i].slot, 48.0 * ticks[i].frame + ticks[i].slotInPacket) << i;
    }
}

}
