#include "TickComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

// The record is at 48 kHz, so a host sample and a slot of the unit's stream are one; the unit's
// ticks lie 100 slots after the host's unless a case says otherwise.
namespace
{
    constexpr double delay = 100.0;

    HostTickRecord parsed (const std::string& text)
    {
        std::istringstream input ("rate 48000\n" + text);
        std::string error;
        auto record = HostTickRecord::parse (input, error);
        EXPECT_TRUE (record.has_value()) << error;
        return record.value_or (HostTickRecord {});
    }

    /** A tick's place in its bar, made up from its time so that host and unit agree on it. */
    std::uint32_t placeInBar (double sample)
    {
        return static_cast<std::uint32_t> (sample / 10.0) % 3072;
    }

    std::vector<devlink::TickHeard> heard (std::vector<double> hostSamples, std::uint32_t pass = 1)
    {
        std::vector<devlink::TickHeard> ticks;
        for (const auto sample : hostSamples)
            ticks.push_back ({ sample + delay, pass, placeInBar (sample) });
        return ticks;
    }

    std::string tickLines (const std::vector<double>& samples)
    {
        std::string text;
        for (const auto sample : samples)
            text += "tick " + std::to_string (sample) + " " + std::to_string (placeInBar (sample)) + "\n";
        return text;
    }

    std::vector<double> everyTick (double spacing, double end)
    {
        std::vector<double> samples;
        for (double sample = 0.0; sample < end; sample += spacing)
            samples.push_back (sample);
        return samples;
    }
}

TEST (TickComparisonTest, CountsAndOffsets)
{
    struct Case
    {
        const char* what;
        std::string record;
        std::vector<devlink::TickHeard> unit;
        std::uint64_t received, cut, lost, extra, outOfOrder;
        double worstMs;
        std::uint64_t skipped = 0;
        std::uint64_t held = 0;
    };

    const auto ticks = [] (std::initializer_list<double> samples) { return tickLines (samples); };

    auto late = heard ({ 0, 1000, 2000, 3000 });
    late[2].slot += 48.0;   // one tick a millisecond late
    auto swapped = heard ({ 0, 1000, 2000, 3000 });
    std::swap (swapped[1], swapped[2]);
    auto twoPasses = heard ({ 0, 1000 }, 7);   // the unit followed six passes before this session
    for (const auto& tick : heard ({ 5000, 6000 }, 8))
        twoPasses.push_back (tick);

    const Case cases[] = {
        { "all, on time", "pass\n" + ticks ({ 0, 1000, 2000, 3000 }) + "stop 3500 256\n", heard ({ 0, 1000, 2000, 3000 }), 4, 0, 0, 0, 0, 0.0 },
        { "one late", "pass\n" + ticks ({ 0, 1000, 2000, 3000 }) + "stop 3500 256\n", late, 4, 0, 0, 0, 0, 1.0 },
        { "the last two in the delay at the stop", "pass\n" + ticks ({ 0, 1000, 3100, 3300 }) + "stop 3500 256\n",
          heard ({ 0, 1000 }), 2, 2, 0, 0, 0, 0.0 },
        { "missing well before the stop", "pass\n" + ticks ({ 0, 1000, 2000, 3000 }) + "stop 9000 256\n",
          heard ({ 0, 1000 }), 2, 0, 2, 0, 0, 0.0 },
        { "a start held back", "pass\n" + ticks ({ 0, 1000, 2000, 3000 }) + "stop 3500 256\n",
          heard ({ 2000, 3000 }), 2, 0, 0, 0, 0, 0.0, 0, 2 },
        { "more than the host played", "pass\n" + ticks ({ 0, 1000 }) + "stop 1500 256\n", heard ({ 0, 1000, 2000 }), 2, 0, 0, 1, 0, 0.0 },
        { "out of order", "pass\n" + ticks ({ 0, 1000, 2000, 3000 }) + "stop 3500 256\n", swapped, 4, 0, 0, 0, 1, 1000.0 / 48.0 },
        { "passes matched from the last", "pass\n" + ticks ({ 0, 1000 }) + "stop 1500 256\npass\n" + ticks ({ 5000, 6000 }) + "stop 6500 256\n",
          twoPasses, 4, 0, 0, 0, 0, 0.0 },
        { "a pass the unit never heard", "pass\n" + ticks ({ 0, 1000 }) + "stop 9000 256\npass\n" + ticks ({ 5000 }) + "stop 9500 256\n",
          heard ({ 5000 }), 1, 0, 2, 0, 0, 0.0 },
        // Ticks cut at a jump: the next one heard lies nearer the first after the jump.
        { "cut at a jump", "pass\n" + ticks ({ 0, 1000, 1990 }) + "jump 2000 256\n" + ticks ({ 2003, 3003 }) + "stop 3500 256\n",
          heard ({ 0, 1000, 2003, 3003 }), 4, 1, 0, 0, 0, 0.0 },
        { "through a jump", "pass\n" + ticks ({ 0, 1000, 1990 }) + "jump 2000 256\n" + ticks ({ 2003, 3003 }) + "stop 3500 256\n",
          heard ({ 0, 1000, 1990, 2003, 3003 }), 5, 0, 0, 0, 0, 0.0 },
        // Back by two ticks the stream had just played: it goes on with the third.
        { "held back after a jump", "pass\n" + ticks ({ 0, 1000, 1990 }) + "jump 2000 256\n" + ticks ({ 2003, 2503, 3003, 3503 }) + "stop 4000 256\n",
          heard ({ 0, 1000, 1990, 3003, 3503 }), 5, 0, 0, 0, 0, 0.0, 2 },
    };

    for (const auto& c : cases)
    {
        const auto result = TickComparison::of (parsed (c.record), c.unit);
        EXPECT_EQ (result.received, c.received) << c.what;
        EXPECT_EQ (result.cutAtStops, c.cut) << c.what;
        EXPECT_EQ (result.skippedAtJumps, c.skipped) << c.what;
        EXPECT_EQ (result.heldAtStart, c.held) << c.what;
        EXPECT_EQ (result.lost, c.lost) << c.what;
        EXPECT_EQ (result.extra, c.extra) << c.what;
        EXPECT_EQ (result.outOfOrder, c.outOfOrder) << c.what;
        EXPECT_NEAR (result.worstOffsetMs, c.worstMs, 1e-9) << c.what;
        if (result.received > 0)
        {
            EXPECT_NEAR (result.medianOffsetMs, delay / 48.0, 1e-9) << c.what;
        }
    }
}

// A host that processed a block late leaves the stream short for a while. Ticks every 100 ms for
// 10 s; a block 5 ms late at 2.04 s, the plug-in holding back the tick at 2.0 s for it.
TEST (TickComparisonTest, TheRecoveryFromALateHostBlockIsLeftOutOfTheOffsets)
{
    const auto samples = everyTick (4800.0, 480000.0);
    const auto record = "pass\n" + tickLines (samples) + "stop 480000 256\n";
    const std::string lateBlock = "late 97920 5\n";

    const auto shifted = [&samples] (double from, double to, double slots) {
        auto unit = heard (samples);
        for (auto& tick : unit)
            if (tick.slot - delay >= from && tick.slot - delay < to)
                tick.slot += slots;
        return unit;
    };

    struct Case
    {
        const char* what;
        std::string record;
        std::vector<devlink::TickHeard> unit;
        double worstMs;
        std::uint64_t afterLate;
    };

    // From 50 ms before the block to 5 s after its end: the ticks at 2.0 s to 7.0 s.
    const Case cases[] = {
        { "30 ms late for half a second after it", lateBlock + record, shifted (96000, 120000, 30 * 48.0), 0.0, 51 },
        { "the same, with no late block", record, shifted (96000, 120000, 30 * 48.0), 30.0, 0 },
        { "late beyond its recovery", lateBlock + record, shifted (96000, 384000, 30 * 48.0), 30.0, 51 },
        { "settled 15 ms earlier after it", lateBlock + record, shifted (96000, 480000, -15 * 48.0), 0.0, 51 },
        { "settled earlier with no late block", record, shifted (96000, 480000, -15 * 48.0), 15.0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto result = TickComparison::of (parsed (c.record), c.unit);
        EXPECT_EQ (result.received, samples.size()) << c.what;
        EXPECT_EQ (result.lost, 0u) << c.what;
        EXPECT_NEAR (result.worstOffsetMs, c.worstMs, 1e-9) << c.what;
        EXPECT_EQ (result.afterLateBlocks, c.afterLate) << c.what;
        EXPECT_EQ (result.lateBlocks, c.record.starts_with ("late") ? 1u : 0u) << c.what;
    }
}

// A stop cuts what is in the delay line then: more while the stream runs late. Ticks every 10 ms
// for 2 s; from 1.5 s on, after a block 10 ms late, the unit hears them 60 ms late, and the stop
// cuts those of the last 2 blocks, 10 ms and the 60 ms the stream was behind.
TEST (TickComparisonTest, AStopWhileTheStreamRunsLateCutsWhatItHoldsBack)
{
    const auto samples = everyTick (480.0, 96000.0);
    const auto record = parsed ("late 72000 10\npass\n" + tickLines (samples) + "stop 96000 256\n");

    std::vector<double> kept;
    for (const auto sample : samples)
        if (sample < 96000.0 - 2 * 256 - 70 * 48.0)
            kept.push_back (sample);
    auto unit = heard (kept);
    for (auto& tick : unit)
        if (tick.slot - delay >= 72000.0)
            tick.slot += 60 * 48.0;

    const auto result = TickComparison::of (record, unit);
    EXPECT_EQ (result.received, kept.size());
    EXPECT_EQ (result.cutAtStops, 8u);
    EXPECT_EQ (result.lost, 0u);
    EXPECT_NEAR (result.worstOffsetMs, 0.0, 1e-9);
    EXPECT_NEAR (result.worstLateMs, 10.0, 1e-9);
}

TEST (TickComparisonTest, At44100TheUnitCounts44Point1SlotsPerMillisecond)
{
    std::istringstream input ("rate 88200\npass\ntick 0 0\ntick 88200 0\nstop 90000 512\n");
    std::string error;
    const auto record = HostTickRecord::parse (input, error);
    ASSERT_TRUE (record.has_value()) << error;

    // Two samples to a slot at 88.2 kHz: a second apart in the host is 44100 slots at the unit.
    const auto result = TickComparison::of (*record, { { 441.0, 1 }, { 44541.0, 1 } });
    EXPECT_NEAR (result.medianOffsetMs, 10.0, 1e-9);
    EXPECT_NEAR (result.worstOffsetMs, 0.0, 1e-9);
}

TEST (TickComparisonTest, MalformedRecordsAreRefusedWithTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "pass\ntick 0 0\n", "no rate" },
        { "rate 0\n", "line 1: a rate is a positive number" },
        { "rate 48000\ntick 5 0\n", "line 2: tick outside a pass" },
        { "rate 48000\npass\ntick x\n", "line 3: tick needs a sample position" },
        { "rate 48000\npass\ntick 5\n", "line 3: tick needs its place in the bar" },
        { "rate 48000\npass\ntick -1\n", "line 3: tick needs a sample position" },
        { "rate 48000\npass\nstop 10\n", "line 3: stop needs the block size" },
        { "rate 48000\npass\nstop 10 256\ntick 20 0\n", "line 4: tick outside a pass" },
        { "rate 48000\npass\ntick 1 2 3\n", "line 3: unexpected 3" },
        { "rate 48000\nrate 44100\n", "line 2: the rate changed" },
        { "rate 48000\nloop 1\n", "line 2: unknown keyword loop" },
        { "rate 48000\nlate 5\n", "line 2: late needs a sample position and milliseconds" },
        { "rate 48000\nlate 5 -1\n", "line 2: late needs a sample position and milliseconds" },
        { "rate 48000\nclock 5\n", "line 2: clock needs a sample position and a time, or off" },
        { "rate 48000\nclock -5 100\n", "line 2: clock needs a sample position and a time, or off" },
        { "rate 48000\nclock 5 soon\n", "line 2: clock needs a time in ms, or off" },
        { "rate 48000\nclock 5 100ms\n", "line 2: clock needs a time in ms, or off" },
        { "rate 48000\nlatency 706\n", "line 2: latency needs the reported and the output latency" },
        { "rate 48000\nlatency -1 512\n", "line 2: latency needs the reported and the output latency" },
        { "rate 48000\nbus 12\n", "line 2: bus needs a frame and a time in ms" },
        { "rate 48000\nbus x 12\n", "line 2: bus needs a frame and a time in ms" },
        { "rate 48000\nbus 12 100 7\n", "line 2: unexpected 7" },
    };

    for (const auto& [text, reason] : cases)
    {
        std::istringstream input (text);
        std::string error;
        EXPECT_FALSE (HostTickRecord::parse (input, error).has_value()) << text;
        EXPECT_TRUE (error.starts_with (reason)) << text << " gave: " << error;
    }
}

// On one clock: the harness's blocks paced from 1000 ms on the monotonic clock, the module
// reporting 706 samples and the output 512; the bus began frame 70000 at 990.5 ms. The unit's
// ticks reach it `path` ms after their due time and sound `soundDelay` later.
namespace
{
    constexpr double dueOfSampleZeroMs = 1000.0;
    constexpr std::uint32_t busFrame = 70000;
    constexpr double busMs = 990.5;
    const std::string pacedHeader = "clock 0 1000\nlatency 706 512\nbus 70000 990.5\n";
    constexpr double heardAfterMs = (706.0 + 512.0) / 48.0;

    /** The unit's ticks with their places on the bus: each reaches the unit pathMs (plus extra,
        by host sample) after its due time. */
    std::vector<devlink::TickHeard> onTheBus (const std::vector<double>& samples, double pathMs,
                                              std::uint32_t frame = busFrame, double frameMs = busMs,
                                              const std::function<double (double)>& extraMs = {})
    {
        auto ticks = heard (samples);
        for (auto& tick : ticks)
        {
            const auto sample = tick.slot - delay;
            const auto sinceFrame = dueOfSampleZeroMs + sample / 48.0 + pathMs + (extraMs ? extraMs (sample) : 0.0) - frameMs;
            const auto whole = std::floor (sinceFrame);
            tick.frame = frame + static_cast<std::uint32_t> (static_cast<std::int64_t> (whole));
            tick.slotInPacket = (sinceFrame - whole) * 48.0;
        }
        return ticks;
    }
}

TEST (TickComparisonTest, OnOneClockTheUnitsClicksAreSetAgainstTheHostsAudio)
{
    const auto samples = everyTick (4800.0, 480000.0);   // every 100 ms for 10 s
    const auto ticks = tickLines (samples);
    const auto stop = "stop 480000 256\n";

    struct Case
    {
        const char* what;
        std::string record;
        std::vector<devlink::TickHeard> unit;
        double soundDelayMs;
        std::uint64_t timed;
        double againstAudioMs, pathMs, worstMs;
    };

    // The bus set against the clock again later, as a drifting bus needs: by 5 s its frames
    // begin 0.5 ms later than the first setting has them. Each tick takes the setting made last
    // before it, so the unit's ticks come out on time throughout.
    const auto secondBusClock = "bus 75000 5991\n";
    const auto drifted = onTheBus (samples, 22.0, busFrame, busMs, [] (double sample) { return sample >= 240000.0 ? -0.5 : 0.0; });

    const Case cases[] = {
        { "paced, with the bus set", "pass\n" + pacedHeader + ticks + stop, onTheBus (samples, 22.0), 0.0, 100, 22.0 - heardAfterMs, 22.0, 0.0 },
        { "the unit's own delay to its sound", "pass\n" + pacedHeader + ticks + stop, onTheBus (samples, 22.0), 5.0, 100,
          27.0 - heardAfterMs, 27.0, 0.0 },
        { "the bus counter wrapped", "pass\nclock 0 1000\nlatency 706 512\nbus 4294967295 990.5\n" + ticks + stop,
          onTheBus (samples, 22.0, 4294967295u), 0.0, 100, 22.0 - heardAfterMs, 22.0, 0.0 },
        { "one tick 1 ms late", "pass\n" + pacedHeader + ticks + stop,
          onTheBus (samples, 22.0, busFrame, busMs, [] (double sample) { return sample == 96000.0 ? 1.0 : 0.0; }), 0.0, 100,
          22.0 - heardAfterMs, 22.0, 1.0 },
        { "the bus set again", "pass\n" + pacedHeader + tickLines ({ samples.begin(), samples.begin() + 50 }) + secondBusClock
                                   + tickLines ({ samples.begin() + 50, samples.end() }) + stop,
          drifted, 0.0, 100, 22.0 - heardAfterMs, 22.0, 0.0 },
        { "pacing started again 2 s later at 5 s", "pass\n" + pacedHeader + tickLines ({ samples.begin(), samples.begin() + 50 })
                                                      + "clock 240000 8000\n" + tickLines ({ samples.begin() + 50, samples.end() }) + stop,
          onTheBus (samples, 22.0, busFrame, busMs, [] (double sample) { return sample >= 240000.0 ? 2000.0 : 0.0; }), 0.0, 100,
          22.0 - heardAfterMs, 22.0, 0.0 },
        { "not paced from 5 s on", "pass\n" + pacedHeader + tickLines ({ samples.begin(), samples.begin() + 50 }) + "clock 240000 off\n"
                                       + tickLines ({ samples.begin() + 50, samples.end() }) + stop,
          onTheBus (samples, 22.0), 0.0, 50, 22.0 - heardAfterMs, 22.0, 0.0 },
        { "a late block's recovery left out", "late 96000 5\npass\n" + pacedHeader + ticks + stop,
          onTheBus (samples, 22.0, busFrame, busMs, [] (double sample) { return sample >= 96000.0 && sample < 120000.0 ? 30.0 : 0.0; }),
          0.0, 49, 22.0 - heardAfterMs, 22.0, 0.0 },
        { "no output latency", "pass\nclock 0 1000\nlatency 706 0\nbus 70000 990.5\n" + ticks + stop, onTheBus (samples, 22.0), 0.0, 100,
          22.0 - 706.0 / 48.0, 22.0, 0.0 },
        { "an earlier harness's record", "pass\n" + ticks + stop, onTheBus (samples, 22.0), 0.0, 0, 0.0, 0.0, 0.0 },
        { "no bus clock", "pass\nclock 0 1000\nlatency 706 512\n" + ticks + stop, onTheBus (samples, 22.0), 0.0, 0, 0.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto result = TickComparison::of (parsed (c.record), c.unit, c.soundDelayMs);
        EXPECT_EQ (result.received, samples.size()) << c.what;
        EXPECT_EQ (result.againstAudio.ticks, c.timed) << c.what;
        EXPECT_EQ (result.path.ticks, c.timed) << c.what;
        EXPECT_NEAR (result.againstAudio.median, c.againstAudioMs, 1e-6) << c.what;
        EXPECT_NEAR (result.path.median, c.pathMs, 1e-6) << c.what;
        EXPECT_NEAR (result.againstAudio.worst, c.worstMs, 1e-6) << c.what;
        EXPECT_NEAR (result.path.worst, c.worstMs, 1e-6) << c.what;
        EXPECT_NEAR (result.againstAudio.within99, c.worstMs, 1e-6) << c.what << ": of 100 ticks, the 99th from the median is the worst";
    }
}

// At 44.1 kHz the unit takes 44.1 slots per millisecond: a tick 441 slots into its packet's frame
// sounds 10 ms after the frame began.
TEST (TickComparisonTest, OnOneClockAt44100TheSlotsIntoAPacketAreTimedAt44Point1PerMs)
{
    std::istringstream input ("rate 44100\npass\nclock 0 1000\nlatency 0 0\nbus 500 990\ntick 0 0\ntick 44100 0\nstop 50000 512\n");
    std::string error;
    const auto record = HostTickRecord::parse (input, error);
    ASSERT_TRUE (record.has_value()) << error;

    const auto result = TickComparison::of (*record, { { 441.0, 1, 0, 500, 441.0 }, { 44541.0, 1, 0, 1500, 441.0 } });
    EXPECT_EQ (result.againstAudio.ticks, 2u);
    EXPECT_NEAR (result.againstAudio.median, 0.0, 1e-9);
    EXPECT_NEAR (result.againstAudio.worst, 0.0, 1e-9);
}
