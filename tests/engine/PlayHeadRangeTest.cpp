#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "SyncStreamDecoder.h"
#include "engine/MonotonicClock.h"
#include "engine/PluginAudioProcessor.h"
#include "support/TransportDriver.h"

/*  What a careless or hostile host may put in the play head, in the middle of a pass at 120 bpm,
    48 kHz, blocks of 256, with the calibration listening: the host plays on from there for 16
    blocks, then returns to a plain position. Every block carries at most the ticks a block can hold
    (one per 31.25 slots, plus the 15 a catch-up may add), the stream stays well formed, a position
    beyond any song counts as absent (the block is treated as bypassed), and where the position is
    a playable one the unit gets the host's ticks from it.
*/
namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

    constexpr int blockSize = 256;
    constexpr double slotsPerTick = 31.25;
    constexpr double quartersPerBlock = blockSize / 48000.0 * 2.0;
    constexpr int hostileBlocks = 16;

    enum class Outcome
    {
        hostTicks,   // the unit gets the ticks the host plays over
        noTicks,     // a position before the song, or a tempo the unit cannot follow
        bypassed     // no usable play head: the block counts as bypassed
    };

    struct HostilePlayHead
    {
        std::string name;
        double ppq = 0.0;
        std::optional<double> barStart;
        Outcome outcome = Outcome::hostTicks;
        double bpm = 120.0;
        std::int64_t timeInSamples = 0;
        int numerator = 4;
        int denominator = 4;
    };

    /** The row's play head `block` blocks after the host got there. */
    juce::AudioPlayHead::PositionInfo positionOf (const HostilePlayHead& row, int block)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (row.bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { row.numerator, row.denominator });
        info.setPpqPosition (row.ppq + block * quartersPerBlock);
        info.setTimeInSamples ((std::int64_t) ((std::uint64_t) row.timeInSamples + (std::uint64_t) (block * blockSize)));
        info.setIsPlaying (true);

        if (row.barStart)
            info.setPpqPositionOfLastBarStart (*row.barStart);

        return info;
    }

    int ticksIn (std::span<const std::uint16_t> words)
    {
        return static_cast<int> (std::count_if (words.begin(), words.end(),
                                                [] (auto word) { return (word & 0xF000) == SYNC_WORD_KIND_TICK; }));
    }

    const HostilePlayHead hostilePlayHeads[] {
        { "ten million quarter notes",        1.0e7,          0.0 },
        { "a billion quarter notes",          1.0e9,          0.0 },
        { "just inside 2^31 quarter notes",   2147483647.5,   2147483644.0 },
        { "2^31 quarter notes back",         -2147483648.0,   0.0,     Outcome::noTicks },
        { "a trillion quarter notes",         1.0e12,         0.0,     Outcome::bypassed },
        { "minus a trillion",                -1.0e12,         0.0,     Outcome::bypassed },
        { "ppq infinite",                     inf,            0.0,     Outcome::bypassed },
        { "ppq not a number",                 nan,            0.0,     Outcome::bypassed },
        { "a denormal position",              1.0e-300,       0.0 },
        { "bar start far behind",             12.25,          -1.0e9 },
        { "bar start far ahead",              12.25,          1.0e9 },
        { "bar start beyond any song",        12.25,          1.0e300 },
        { "bar start not a number",           12.25,          nan },
        { "no bar start",                     12.25,          std::nullopt },
        { "tempo far beyond range",           12.25,          12.0,    Outcome::noTicks, 1.0e300 },
        { "tempo a hair above 0",             12.25,          12.0,    Outcome::noTicks, 1.0e-300 },
        { "sample position at its maximum",   12.25,          12.0,    Outcome::hostTicks, 120.0, int64Max - 1000 },
        { "sample position at its minimum",   12.25,          12.0,    Outcome::hostTicks, 120.0, int64Min },
        { "a bar of 2^31 - 1 whole notes",    1.0e9,          0.0,     Outcome::hostTicks, 120.0, 0, std::numeric_limits<int>::max(), 1 },
        { "a bar of one 2^31st note",         1.0e9,          1.0e9,   Outcome::hostTicks, 120.0, 0, 1, std::numeric_limits<int>::max() },
    };
}

TEST (PlayHeadRange, AnyPlayHeadCostsOneBlockAndTheUnitGetsWhatIsPlayable)
{
    const auto mostTicks = static_cast<int> (std::ceil (blockSize / slotsPerTick)) + 15;

    for (const auto& row : hostilePlayHeads)
    {
        SCOPED_TRACE (row.name);

        PluginAudioProcessor processor;
        TransportDriver driver (processor, 48000.0, blockSize);
        driver.play (8);
        processor.armCalibration();   // listening from the next block on

        const auto firstHostile = driver.blocks().size();

        for (int i = 0; i < hostileBlocks; ++i)
        {
            driver.processBlock (positionOf (row, i), blockSize);

            const auto stampedAsBypassed = processor.lastProcessBlockMs.load() < monotonicMs() - 300;
            EXPECT_EQ (stampedAsBypassed, row.outcome == Outcome::bypassed) << "block " << i;
        }

        driver.play (8);
        driver.stop (1);

        const auto& stream = driver.stream();
        const auto& blocks = driver.blocks();

        for (const auto& block : blocks)
            EXPECT_LE (ticksIn (std::span (stream).subspan ((size_t) block.streamSlot, (size_t) block.slots)), mostTicks);

        // The hostile blocks' own words leave one delay after each of them.
        const auto delay = blocks[firstHostile].writeAhead;
        const auto from = (size_t) (blocks[firstHostile].streamSlot + delay);
        const auto to = std::min (stream.size(), (size_t) (blocks[firstHostile + hostileBlocks].streamSlot + delay));
        const auto hostileTicks = from < to ? ticksIn (std::span (stream).subspan (from, to - from)) : 0;
        const auto hostTicks = hostileBlocks * blockSize / slotsPerTick;

        if (row.outcome == Outcome::hostTicks)
            EXPECT_NEAR (hostileTicks, hostTicks, 16.0) << "catch-up and hold-back at the jump move at most 15";
        else
            EXPECT_LE (hostileTicks, 16) << "at most what the last plain blocks left in the delay";

        SyncStreamDecoder decoder;
        decoder.push (std::span<const std::uint16_t> (stream));
        EXPECT_EQ (decoder.malformedWords(), 0u);
        EXPECT_FALSE (decoder.state().running) << "the pass ends with its stop word";

        auto previous = -inf;

        for (const auto& event : decoder.events())
        {
            if (event.kind != SyncStreamDecoder::Event::Kind::tick)
                continue;

            EXPECT_GT (event.time(), previous) << "ticks in order";
            previous = event.time();
        }
    }
}
