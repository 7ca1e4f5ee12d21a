#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "SyncStreamDecoder.h"
#include "engine/PluginAudioProcessor.h"
#include "support/DeviceLatency.h"
#include "support/TransportDriver.h"

namespace
{
    // 120 bpm at 48 kHz: 24000 slots per quarter, a tick every 31.25 slots.
    constexpr double tickSlots = 31.25;

    /** The words the last block wrote, from its first slot. */
    std::vector<std::uint16_t> lastBlockWords (const PluginAudioProcessor& processor, int slots)
    {
        std::vector<std::uint16_t> words;

        for (int i = 0; i < slots; ++i)
            words.push_back (processor.syncRing[(size_t) SyncRing::wrap (processor.syncRingWriteIndex - slots + i)]);

        return words;
    }

    std::vector<int> slotsOfTicks (const std::vector<std::uint16_t>& words)
    {
        std::vector<int> slots;

        for (size_t i = 0; i < words.size(); ++i)
            if ((words[i] & 0xF000) == 0xA000)
                slots.push_back ((int) i);

        return slots;
    }

    struct StreamWriter : testing::Test
    {
        PluginAudioProcessor processor;
        TransportDriver driver { processor, 48000.0, 256 };
    };
}

TEST_F (StreamWriter, FirstBlockOfAPassStartsWithStartWordAndPosition)
{
    driver.play (1);

    ASSERT_EQ (processor.ringWriteAhead, 240);
    EXPECT_TRUE (processor.transportPlaying);

    const std::vector<std::uint16_t> head (driver.stream().begin(), driver.stream().begin() + 4);
    EXPECT_EQ (head, (std::vector<std::uint16_t> { 0x5011, 0xB000, 0xC000, 0xD000 }));

    // The block's own words, 240 slots on: tick 0 with the next position behind it, then the tempo
    // in the first free even pair and the meter in the next free slot.
    const auto words = lastBlockWords (processor, 256);
    const std::vector<std::uint16_t> first (words.begin(), words.begin() + 8);
    EXPECT_EQ (first, (std::vector<std::uint16_t> { 0xA000, 0xB000, 0xC000, 0xD001, 0x7878, 0x7000, 0x6042, 0x0000 }));

    EXPECT_EQ (words[31], 0xA400);   // tick 1 at 31.25 slots
    EXPECT_EQ (words[32], 0xB000);
    EXPECT_EQ (words[33], 0xC000);
    EXPECT_EQ (words[34], 0xD002);
    EXPECT_EQ (words[62], 0xA800);   // tick 2 at 62.5 slots
    EXPECT_EQ (slotsOfTicks (words), (std::vector<int> { 0, 31, 62, 93, 125, 156, 187, 218, 250 }));
    EXPECT_EQ (processor.displayTempo.load(), 120);
}

TEST_F (StreamWriter, StartWordAsksForAutoplayOnlyWhereTheUnitSupportsIt)
{
    struct Case { DeviceModel model; bool forceAutoplay; std::uint16_t start; };
    const Case cases[] = {
        { DeviceModel::metraxa, true,  0x5011 },
        { DeviceModel::ostroII, true,  0x5011 },
        { DeviceModel::kavel,   true,  0x5010 },
        { DeviceModel::metraxa, false, 0x5010 },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        p.connectedDeviceModel = c.model;
        p.forceAutoplay = c.forceAutoplay;
        TransportDriver d (p, 48000.0, 256);
        d.play (1);
        EXPECT_EQ (d.stream().front(), c.start);
    }
}

TEST_F (StreamWriter, StopWordEndsThePassInTheFirstStoppedBlock)
{
    driver.play (3);
    driver.stop (2);

    const auto& stopBlock = driver.blocks()[3];
    EXPECT_FALSE (processor.transportPlaying);
    EXPECT_EQ (std::count (driver.stream().begin(), driver.stream().end(), std::uint16_t { 0x5020 }), 1);

    // The stop block sends its words at once, and sends tempo and meter again after the stop word.
    const auto* words = driver.stream().data() + stopBlock.streamSlot;
    EXPECT_EQ (std::vector<std::uint16_t> (words, words + 5),
               (std::vector<std::uint16_t> { 0x5020, 0x6042, 0x7878, 0x7000, 0x0000 }));
}

TEST_F (StreamWriter, StreamBehindTheHostCatchesUpWithPhaseZeroTicks)
{
    driver.play (4);   // ticks 0 to 32 sent; block 4 starts 7.25 slots before tick 33
    driver.jumpTo (driver.ppq() + 3.0 / 768.0, false);
    driver.play (1);

    const auto words = lastBlockWords (processor, 256);
    const std::vector<std::uint16_t> head (words.begin(), words.begin() + 11);
    EXPECT_EQ (head, (std::vector<std::uint16_t> { 0xA000, 0xA000, 0xA000,       // ticks 33 to 35, caught up
                                                   0xB000, 0xC000, 0xD024,       // position of tick 36
                                                   0x0000, 0xA400,               // tick 36 at 7.25 slots
                                                   0xB000, 0xC000, 0xD025 }));
}

// Above about 250 bpm the ticks after a catch-up of 15 fall due before the caught-up ones and
// the position that follows them have left; each catch-up lands at another place in a block.
TEST (StreamWriterCatchUp, AtHighTemposEveryTickArrivesInOrder)
{
    struct Case { double sampleRate; double bpm; };
    const Case cases[] = { { 44100.0, 300.0 }, { 44100.0, 400.0 }, { 48000.0, 300.0 }, { 48000.0, 400.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.bpm << " bpm");
        PluginAudioProcessor processor;
        TransportDriver driver (processor, c.sampleRate, 256);
        driver.setTempo (c.bpm);
        driver.play (2);

        for (int i = 0; i < 8; ++i)
        {
            driver.jumpTo (driver.ppq() + 15.0 / 768.0, false);
            driver.play (3);
        }

        const auto endPpq = driver.ppq();
        driver.stop (1);

        SyncStreamDecoder decoder;
        decoder.push (std::span<const std::uint16_t> (driver.stream().data(), (size_t) driver.blocks().back().streamSlot));
        EXPECT_EQ (decoder.malformedWords(), 0u);

        // The unit's position counts on by one tick at every tick: none is missing or out of place.
        // Past the first misplaced tick every later one is off too: the first is reported.
        std::uint32_t heard = 0;

        for (const auto& event : decoder.events())
        {
            if (event.kind != SyncStreamDecoder::Event::Kind::tick)
                continue;

            const auto at = event.position.bar * 4 * 768 + event.position.beat * 768 + event.position.tick;

            if (at != heard)
            {
                ADD_FAILURE() << "tick " << heard << " arrived as tick " << at << " at slot " << event.slot;
                break;
            }

            ++heard;
        }

        // Every tick the host passed reached the unit, but those still in the delay at the stop.
        const auto slotsPerQuarter = c.sampleRate * 60.0 / c.bpm;
        const auto sentBeforeStop = (endPpq - processor.ringWriteAhead / slotsPerQuarter) * 768.0;
        EXPECT_GE (heard, static_cast<std::uint32_t> (sentBeforeStop) - 1);
    }
}

TEST_F (StreamWriter, StreamAheadOfTheHostHoldsTheNextTickBack)
{
    driver.play (4);
    driver.jumpTo (driver.ppq() - 3.0 / 768.0, false);
    driver.play (1);

    // The host is at tick 30 again; ticks 30 to 32 were sent, so tick 33 comes three ticks later
    // than the host would place tick 30: at 7.25 + 3 x 31.25 slots.
    const auto words = lastBlockWords (processor, 256);
    EXPECT_EQ (slotsOfTicks (words).front(), 101);
    EXPECT_EQ (words[101], 0xA000);
    EXPECT_EQ (words[0], 0xB000);   // position of tick 33 ahead of it
    EXPECT_EQ (words[2], 0xD021);
}

TEST (StreamWriterTempoDrop, ATempoLoweredInsideABlockHoldsTheTicksBackInsteadOfSendingThemAgain)
{
    // The play head gives one tempo per block: a host that lowers its tempo inside a block shows
    // the new tempo and the slower position only at the next one, by when the stream has sent
    // that block's ticks at the old tempo. The host played on; the ticks must not go out again.
    struct Case { double rate; int block; double from; double to; };
    const Case cases[] = {
        { 48000.0, 1024, 196.0, 120.75 },   // about 21 ticks ahead
        { 44100.0, 2048, 150.0, 90.0 },     // about 43
        { 48000.0, 4096, 240.0, 60.0 },     // about 245
        { 48000.0, 256,  120.0, 60.0 },     // about 4: within the ordinary tolerance
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.block << " samples, " << c.from << " -> " << c.to);
        PluginAudioProcessor processor;
        TransportDriver driver (processor, c.rate, c.block);
        driver.setTempo (c.from);
        driver.play (8);

        // The host's tempo fell at the last block's start: it is where the slower tempo took it.
        const auto overshoot = c.block / c.rate * (c.from - c.to) / 60.0;
        driver.jumpTo (driver.ppq() - overshoot, false);
        driver.setTempo (c.to);

        const auto sentBefore = processor.songPosition;
        driver.play (1);

        const auto words = lastBlockWords (processor, c.block);
        const auto ticks = (int) slotsOfTicks (words).size();
        EXPECT_EQ (sentBefore.tickDistance (processor.songPosition, 4), ticks) << "every tick of the block is new";
    }
}

TEST_F (StreamWriter, LoopJumpRestartsTheBarCountAndLeavesRoomForThePosition)
{
    driver.play (900);   // into bar 2
    ASSERT_GT (processor.songPosition.bar(), 1u);

    driver.jumpTo (0.0);
    driver.play (1);

    const auto words = lastBlockWords (processor, 256);
    const std::vector<std::uint16_t> head (words.begin(), words.begin() + 4);
    EXPECT_EQ (head, (std::vector<std::uint16_t> { 0xB000, 0xC000, 0xD000, 0xA000 }));
}

TEST_F (StreamWriter, SeamlessJumpKeepsTheBarCount)
{
    driver.play (900);
    const auto bar = processor.songPosition.bar();
    ASSERT_GT (bar, 1u);

    driver.jumpTo (0.0, false);   // the samples run on: a seamless loop, not a locate
    driver.play (1);

    const auto words = lastBlockWords (processor, 256);
    EXPECT_EQ (words[0], 0xB000 | (bar >> 6));
    EXPECT_EQ (words[1], 0xC000 | ((bar & 0x3F) << 6));
    EXPECT_EQ (words[3], 0xA000);
}

TEST_F (StreamWriter, TinyBlocksCarryNeitherCatchUpTicksNorTempoWords)
{
    driver.setBlockSize (1);
    driver.play (1);
    EXPECT_EQ (processor.lastSentTempo, 0.0) << "a one-slot block has no room for the tempo pair";

    driver.setBlockSize (2);
    driver.play (1);
    EXPECT_EQ (processor.lastSentTempo, 120.0);

    driver.setBlockSize (4);
    driver.play (40);
    driver.jumpTo (driver.ppq() + 3.0 / 768.0, false);
    driver.play (1);
    EXPECT_TRUE (slotsOfTicks (lastBlockWords (processor, 4)).empty());
}

TEST_F (StreamWriter, BlockLongerThanPreparedCountsOnlyThePreparedSize)
{
    driver.play (1);
    const auto before = processor.syncRingWriteIndex;
    driver.setBlockSize (512);
    driver.play (1);
    EXPECT_EQ (SyncRing::wrap (processor.syncRingWriteIndex - before), 256);
}

TEST (StreamWriterRates, HighRatesCarryTheOddSampleIntoTheNextBlock)
{
    PluginAudioProcessor processor;
    TransportDriver driver (processor, 96000.0, 511);

    driver.play (1);
    EXPECT_EQ (driver.blocks().back().slots, 255);
    EXPECT_EQ (processor.baseRateCarry, 1);

    driver.play (1);
    EXPECT_EQ (driver.blocks().back().slots, 256);
    EXPECT_EQ (processor.baseRateCarry, 0);
}

TEST (StreamWriterMeters, MeterWordAndBeatsPerBarFollowTheHost)
{
    struct Case { int numerator, denominator; std::uint16_t word; std::uint32_t beatsPerBar; };
    const Case cases[] = {
        { 4, 4, 0x6042, 4 },
        { 6, 8, 0x6064, 3 },
        { 7, 8, 0x6074, 3 },
        { 3, 4, 0x6032, 3 },
        { 0, 4, 0x6042, 4 },    // a meter without beats counts as absent
        { 4, 0, 0x6042, 4 },
        { -3, 4, 0x6042, 4 },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor processor;
        TransportDriver driver (processor, 48000.0, 256);

        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        info.setPpqPosition (c.beatsPerBar - 1.0 / 768.0);   // just before the bar line
        info.setPpqPositionOfLastBarStart (0.0);
        info.setTimeInSamples (0);
        info.setIsPlaying (true);
        driver.processBlock (info, 256);

        const auto words = lastBlockWords (processor, 256);
        EXPECT_NE (std::find (words.begin(), words.end(), c.word), words.end()) << c.numerator << "/" << c.denominator;
        EXPECT_EQ (processor.songPosition.bar(), 1u) << "the tick at the bar line starts bar 1";
    }

    PluginAudioProcessor processor;
    TransportDriver driver (processor, 48000.0, 256);
    juce::AudioPlayHead::PositionInfo withoutMeter;
    withoutMeter.setBpm (120.0);
    withoutMeter.setPpqPosition (0.0);
    withoutMeter.setTimeInSamples (0);
    withoutMeter.setIsPlaying (true);
    driver.processBlock (withoutMeter, 256);
    const auto words = lastBlockWords (processor, 256);
    EXPECT_NE (std::find (words.begin(), words.end(), std::uint16_t { 0x6042 }), words.end());
}

TEST_F (StreamWriter, TempoOutsideTheUnitsRangeStopsThePassUntilItReturns)
{
    driver.play (2);
    driver.setTempo (401.0);
    driver.play (2);
    driver.setTempo (133.0);
    driver.play (1);

    const auto& stream = driver.stream();
    EXPECT_EQ (stream[(size_t) driver.blocks()[2].streamSlot], 0x5020);
    EXPECT_EQ (stream[(size_t) driver.blocks()[4].streamSlot], 0x5011);

    // 401 bpm is still sent as a tempo (the unit shows it) but not shown as the running tempo.
    EXPECT_NE (std::find (stream.begin(), stream.end(), std::uint16_t { 0x7991 }), stream.end());
    EXPECT_EQ (processor.displayTempo.load(), 133);
}

TEST_F (StreamWriter, LongLatencyFillsTheStartDelayEvery4400Slots)
{
    processor.latencyAdjustment = 0.1;
    processor.updateLatencyLocked();
    ASSERT_GT (processor.ringWriteAhead, 4400);
    ASSERT_LT (processor.ringWriteAhead, 8800);

    driver.play (1);

    for (int slot = 4; slot < 256; ++slot)
        EXPECT_EQ (processor.syncRing[(size_t) slot], 0) << slot;

    EXPECT_EQ (processor.syncRing[4400], 0x5030);
    EXPECT_EQ (std::count (processor.syncRing.get() + 4, processor.syncRing.get() + processor.ringWriteAhead, 0x5030), 1);
}

// A host in 7/8 at 132.99999978 bpm that reports its bar start as 4 x the bar number counted from
// 1, at 48 kHz in blocks of 512, for a Metraxa (5.0 ms of latency): 12 bars after a 30-s stopped
// lead-in, then the 12th bar again, stopped after each of its blocks in turn. A stop drops the
// words still in the delay, and where their end cuts a song position, the unit must still get it
// whole.
TEST (StreamWriterHosts, AStopNeverLeavesTheUnitAGroupCutShort)
{
    PluginAudioProcessor processor;
    TransportDriver driver (processor, 48000.0, 512);
    reportDeviceLatency (processor, processor.deviceSession.load(), 50);
    driver.setTempo (132.99999978);
    driver.setMeter (7, 8);
    driver.reportBarStarts (TransportDriver::BarStartReport::fourTimesBarNumber);
    driver.stop (2813);
    processor.updateLatencyLocked();
    ASSERT_EQ (processor.ringWriteAhead, 240);

    const auto blocksPerBar = 3.5 * 60.0 / 132.99999978 * 48000.0 / 512.0;
    driver.play (static_cast<int> (std::ceil (12 * blocksPerBar)));
    driver.stop (2);

    const auto passes = static_cast<int> (blocksPerBar);

    for (int blocks = 1; blocks <= passes; ++blocks)
    {
        driver.jumpTo (11 * 3.5);
        driver.play (blocks);
        driver.stop (2);
    }

    SyncStreamDecoder decoder;
    decoder.push (driver.stream());

    EXPECT_EQ (decoder.malformedWords(), 0u);
    for (const auto& seen : decoder.lastMalformed())
        ADD_FAILURE() << "malformed word " << std::hex << seen.word << " at slot " << std::dec << seen.slot;

    const auto& events = decoder.events();
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const auto& e) { return e.kind == SyncStreamDecoder::Event::Kind::stop; }), passes + 1);
}

TEST (StreamWriterHosts, CubaseShowsTheTempoRoundedToHundredths)
{
    struct Case { HostType host; bool hostIsCubase; double bpm; int shown; };
    const Case cases[] = {
        { HostType::SteinbergCubaseGeneric, true,  119.996, 120 },
        { HostType::SteinbergCubaseGeneric, true,  119.99,  119 },
        { HostType::UnknownHost,            false, 119.996, 119 },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor processor;
        processor.hostType = c.host;
        processor.hostIsCubase = c.hostIsCubase;
        TransportDriver driver (processor, 48000.0, 256);
        driver.setTempo (c.bpm);
        driver.play (1);
        EXPECT_EQ (processor.displayTempo.load(), c.shown) << c.bpm;
    }
}

TEST (StreamWriterHosts, ReasonPositionJitterDoesNotMoveTheTicks)
{
    auto run = [] (bool jitter)
    {
        PluginAudioProcessor processor;
        processor.hostType = HostType::Reason;
        TransportDriver driver (processor, 48000.0, 256);

        for (int block = 0; block < 370; ++block)   // short of the bar line at block 375
        {
            const auto ppq = block * 256 / 24000.0;
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            info.setPpqPosition (ppq + (jitter && block > 1 ? ((block % 3) - 1) * 4.0e-5 : 0.0));
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            info.setTimeInSamples (block * 256);
            info.setIsPlaying (true);
            driver.processBlock (info, 256);
        }

        return driver.stream();
    };

    EXPECT_EQ (run (true), run (false));
}
