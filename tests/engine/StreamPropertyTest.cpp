#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "SyncStreamDecoder.h"
#include "engine/PluginAudioProcessor.h"
#include "support/TransportDriver.h"

/*  One play pass over a grid of tempos, sample rates, block sizes and meters, decoded the way a unit
    decodes it. Within the pass:
    - every tick arrives exactly once and in order;
    - its time (slot + phase / 4096) lies within 1/4096 slot of where the play head puts it in the
      block that carries it (at 2x and 4x rates a block's first slot can sit up to one slot off the
      play head, because a block's odd host samples are carried into the next one);
    - the song position the unit holds at each tick is that tick's bar, beat and tick, bars counted
      from the first tick's bar (in meters whose bar is whole quarter notes);
    - no run of empty slots between the first block's words and the stop word is longer than 115.
*/
namespace
{
    using BarStartReport = TransportDriver::BarStartReport;

    struct Pass
    {
        double sampleRate;
        int blockSize;
        double bpm;
        int numerator;
        int denominator;
        BarStartReport barStarts = BarStartReport::barStart;
    };

    std::string describe (const Pass& pass)
    {
        static constexpr const char* reports[] { "bar starts", "no bar starts", "4 x bar number as bar start" };

        std::ostringstream text;
        text << pass.sampleRate << " Hz, blocks of " << pass.blockSize << ", " << pass.bpm << " bpm, "
             << pass.numerator << "/" << pass.denominator << ", " << reports[(int) pass.barStarts];
        return text.str();
    }

    struct ExpectedPosition
    {
        std::uint32_t bar, beat, tick;
    };

    ExpectedPosition positionOfTick (std::int64_t tickIndex, double barLength)
    {
        const auto ticksPerBar = static_cast<std::int64_t> (std::llround (barLength * 768.0));
        const auto bar = tickIndex / ticksPerBar;
        const auto inBar = tickIndex % ticksPerBar;
        return { static_cast<std::uint32_t> (bar), static_cast<std::uint32_t> (inBar / 768), static_cast<std::uint32_t> (inBar % 768) };
    }

    void checkPass (const Pass& pass)
    {
        SCOPED_TRACE (describe (pass));

        PluginAudioProcessor processor;
        TransportDriver driver (processor, pass.sampleRate, pass.blockSize);
        driver.setTempo (pass.bpm);
        driver.setMeter (pass.numerator, pass.denominator);
        driver.reportBarStarts (pass.barStarts);

        const auto barLength = pass.numerator * 4.0 / pass.denominator;

        // The unit counts whole quarter notes to the bar: in 7/8 the position it holds over the
        // bar's last eighth is its own, not the host's.
        const auto wholeBeats = barLength == std::floor (barLength);
        const auto startPpq = 1.37;
        driver.jumpTo (startPpq);

        const auto quarters = barLength * 1.1 + 0.5;
        const auto samples = quarters * 60.0 / pass.bpm * pass.sampleRate;
        driver.play (static_cast<int> (std::ceil (samples / pass.blockSize)) + 1);
        driver.stop (1);

        const auto& blocks = driver.blocks();
        const auto& stream = driver.stream();
        const auto& stopBlock = blocks.back();

        // The stop word comes first in its block, or behind the rest of a group that the end of
        // the words still in the delay cut.
        const auto stopBlockStart = stream.begin() + stopBlock.streamSlot;
        const auto stopBlockHead = stopBlockStart + std::min (3, stopBlock.slots);
        const auto stopWord = std::find (stopBlockStart, stopBlockHead, SYNC_WORD_STOP);
        ASSERT_NE (stopWord, stopBlockHead);

        SyncStreamDecoder decoder;
        decoder.push (std::span<const std::uint16_t> (stream.data(), (size_t) (stopWord - stream.begin())));

        const auto multiple = processor.rateMultiple;
        const auto slotsPerQuarter = pass.sampleRate / multiple * 60.0 / pass.bpm;
        const auto writeAhead = blocks.front().writeAhead;
        const auto fraction = blocks.front().startFraction;
        const auto tolerance = 1.0 / 4096.0 + (multiple - 1.0) / multiple + 1e-9;

        // Where a block's first word leaves, and the play head's time for a tick in that block: the
        // last block whose first word left by the slot (blocks are in stream order; a pass at small
        // blocks has tens of thousands, so they are searched, not scanned).
        auto blockCarrying = [&] (std::int64_t slot) -> const TransportDriver::Block&
        {
            const auto after = std::upper_bound (blocks.begin() + 1, blocks.end(), slot,
                                                 [&] (std::int64_t s, const TransportDriver::Block& block)
                                                 { return s < block.streamSlot + writeAhead; });
            return after == blocks.begin() + 1 ? blocks.front() : *(after - 1);
        };

        auto idealTime = [&] (std::int64_t tickIndex, const TransportDriver::Block& block)
        {
            return static_cast<double> (block.streamSlot + writeAhead) + fraction
                 + (static_cast<double> (tickIndex) / 768.0 - block.ppq) * slotsPerQuarter;
        };

        const auto firstTick = static_cast<std::int64_t> (std::ceil ((startPpq - fraction / slotsPerQuarter) * 768.0 - 1e-9));
        const auto firstBar = positionOfTick (firstTick, barLength).bar;
        auto expectedTick = firstTick;
        auto failures = 0;

        for (const auto& event : decoder.events())
        {
            if (event.kind != SyncStreamDecoder::Event::Kind::tick)
                continue;

            const auto& block = blockCarrying (event.slot);
            const auto error = event.time() - idealTime (expectedTick, block);
            const auto expected = positionOfTick (expectedTick, barLength);

            EXPECT_LE (std::abs (error), tolerance) << "tick " << expectedTick << " at slot " << event.slot;

            if (wholeBeats)
            {
                EXPECT_EQ (event.position.bar, expected.bar - firstBar) << "tick " << expectedTick;
                EXPECT_EQ (event.position.beat, expected.beat) << "tick " << expectedTick;
                EXPECT_EQ (event.position.tick, expected.tick) << "tick " << expectedTick;
            }

            if (testing::Test::HasFailure() && ++failures > 3)
                return;

            ++expectedTick;
        }

        // Nothing is missing before the stop: the next tick would only have left after it.
        EXPECT_GE (idealTime (expectedTick, blocks[blocks.size() - 2]), static_cast<double> (stopBlock.streamSlot) - 1.0);
        EXPECT_GT (expectedTick - firstTick, 768 * barLength) << "the pass crosses a bar line";

        auto longestRun = 0;
        auto run = 0;

        for (auto slot = blocks.front().streamSlot + writeAhead; slot < stopBlock.streamSlot; ++slot)
        {
            run = stream[(size_t) slot] == SYNC_WORD_EMPTY ? run + 1 : 0;
            longestRun = std::max (longestRun, run);
        }

        EXPECT_LE (longestRun, 115);
        EXPECT_EQ (decoder.state().tempo, std::nearbyint (pass.bpm * 2048.0) / 2048.0);
        EXPECT_EQ (decoder.state().numerator, pass.numerator);
        EXPECT_EQ (decoder.state().denominator, pass.denominator);
        EXPECT_EQ (decoder.malformedWords(), 0u);
    }

    struct StreamProperty : testing::TestWithParam<double> {};
}

TEST_P (StreamProperty, EveryTickOnceInOrderOnTimeWithItsPosition)
{
    const double tempos[] = { 30.0, 67.3, 120.0, 133.0, 241.7, 400.0 };
    const int blockSizes[] = { 32, 64, 100, 256, 511, 1024, 4096 };
    const std::pair<int, int> meters[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 5, 4 } };

    for (const auto bpm : tempos)
        for (const auto blockSize : blockSizes)
            for (const auto& [numerator, denominator] : meters)
                checkPass ({ GetParam(), blockSize, bpm, numerator, denominator });
}

INSTANTIATE_TEST_SUITE_P (SampleRates, StreamProperty, testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });

// A host's bar start is used only where it can be the bar the position is in; a missing one or
// one ahead of the position (one host reports 4 x the bar number counted from 1) is derived
// from the meter, and the unit still gets every tick at its place.
TEST (StreamPropertyBarStarts, EveryTickArrivesWhateverTheHostGivesAsTheBarStart)
{
    const std::pair<int, int> meters[] = { { 4, 4 }, { 3, 4 }, { 7, 8 } };

    for (const auto report : { BarStartReport::omitted, BarStartReport::fourTimesBarNumber })
        for (const auto& [numerator, denominator] : meters)
        {
            checkPass ({ 48000.0, 256, 120.0, numerator, denominator, report });
            checkPass ({ 44100.0, 64, 133.0, numerator, denominator, report });
        }
}
