/*
 * Checks how far ahead a processor writes into its sync ring and how much latency it reports to
 * the host, for combinations of host, sample rate, block size and user settings. Most of the
 * single-processor tests go through one helper, which sets the fields, prepares playback, adds a
 * device latency if there is one, recomputes and reads the result. The later tests cover the
 * coordinator that processors in the same process share: each takes a slot, publishes its
 * latencies there, and follows the largest value. Registration therefore has to come before the
 * computation whose result others should see. Write-ahead is counted in ring slots and reported
 * latency in host samples, which differ at high rates: at 96 kHz one slot is two samples.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/PluginAudioProcessor.h"
#include "support/DeviceLatency.h"

namespace
{
    struct Settings
    {
        HostType host;
        double sampleRate;
        int blockSize;
        // In seconds: 0.010 at 48 kHz moves the stream by 480 slots. A positive value delays the
        // stream, a negative one raises the reported latency.
        double adjustment;
        int guardMs;
        int deviceLatency;   // 0.1 ms, for the current session; 0 = none
    };

    struct Result
    {
        int writeAhead;
        // The part of a slot left over when the delay in samples is no whole number of slots.
        double fraction;
        int reported;
    };

    Result compute (PluginAudioProcessor& processor, const Settings& setup)
    {
        // Written straight into the fields, since the test process is not the host in question.
        // They are set before prepareToPlay and stay set for the recalculation below.
        processor.hostType = setup.host;
        processor.latencyAdjustment = setup.adjustment;
        processor.latencyGuardMs = setup.guardMs;
        processor.prepareToPlay (setup.sampleRate, setup.blockSize);

        // With 0 there is no report at all, so the processor is tested as it is without a known
        // device latency.
        if (setup.deviceLatency != 0)
        {
            reportDeviceLatency (processor, makeDeviceSessionWord (1, 5, 2), setup.deviceLatency);
        }

        // Recalculates after the device latency is in place; the three values returned are read
        // from the processor only after this.
        processor.updateLatencyLocked();
        return { processor.ringWriteAhead, processor.ringWriteAheadFraction, processor.getLatencySamples() };
    }

    /** A processor that takes part in the coordinator, as one constructed in that host would. */
    void joinCoordinator (PluginAudioProcessor& processor, HostType host)
    {
        processor.hostType = host;
        processor.pdcSlot = processor.pdcCoordinator->registerInstance (&processor);
    }
}

TEST (Latency, DelayAndReportedLatencyForEachHostAndSetting)
{
    using H = HostType;
    struct Case { Settings setup; Result expected; };

    // The plain case is 240 slots written ahead and 466 samples reported. An absorbed offset first
    // uses up the 466, and only the excess delays the stream: 480 gives 0 reported and 240 + 480 -
    // 466 = 254 slots. Device latency is added to the reported value: 1.3 ms at 96 kHz is 124.8,
    // rounded to 125 samples, and 932 + 125 = 1057. A 50 ms guard at 48 kHz raises the report to
    // 2400, and the stream waits for the difference: 240 + 2400 - 466 = 2174.
    const Case cases[] = {
        { { H::BitwigStudio,           48000.0,  256,  0.0,   0, 0 },  { 240, 0.0, 466 } },
        { { H::BitwigStudio,           48000.0,  256,  0.010, 0, 0 },  { 254, 0.0, 0 } },    // 480 slots later, 466 absorbed
        { { H::BitwigStudio,           48000.0,  256, -0.010, 0, 0 },  { 240, 0.0, 946 } },
        { { H::BitwigStudio,           48000.0,  256,  0.0,   0, 50 }, { 240, 0.0, 706 } },  // 5 ms of device latency
        { { H::SteinbergCubaseGeneric, 48000.0,  256,  0.0,   0, 0 },  { 752, 0.0, 466 } },  // offset 512, not absorbed
        { { H::AvidProTools,           48000.0,  256,  0.0,   0, 0 },  { 286, 0.0, 0 } },    // offset 512, 466 absorbed
        { { H::UnknownHost,            48000.0, 1024,  0.0,   0, 0 },  { 1310, 0.0, 0 } },   // 240 + 1536 - 466
        { { H::UnknownHost,            44100.0, 1024,  0.0,   0, 0 },  { 1344, 0.0, 0 } },   // 240 + 1570 - 466
        { { H::UnknownHost,            48000.0,  512,  0.0,   0, 0 },  { 254, 0.0, 0 } },
        { { H::UnknownHost,            44100.0,  512,  0.0,   0, 0 },  { 299, 0.0, 0 } },
        { { H::UnknownHost,            48000.0,  128,  0.0,   0, 0 },  { 240, 0.0, 754 } },
        { { H::UnknownHost,            44100.0,  128,  0.0,   0, 0 },  { 240, 0.0, 730 } },
        { { H::UnknownHost,            48000.0,   64,  0.0,   0, 0 },  { 240, 0.0, 951 } },
        { { H::UnknownHost,            44100.0,   64,  0.0,   0, 0 },  { 240, 0.0, 920 } },
        { { H::UnknownHost,            48000.0,   32,  0.0,   0, 0 },  { 240, 0.0, 999 } },
        { { H::UnknownHost,            44100.0,   32,  0.0,   0, 0 },  { 240, 0.0, 951 } },
        { { H::UnknownHost,            96000.0,  256,  0.0,   0, 0 },  { 240, 0.0, 1508 } }, // b = 128 slots: 2 x (466 + 288)
        { { H::UnknownHost,            96000.0,  512,  0.0,   0, 0 },  { 240, 0.0, 932 } },
        { { H::BitwigStudio,           96000.0,  512,  0.0,   0, 25 }, { 240, 0.0, 1172 } }, // F = 240 samples
        { { H::BitwigStudio,           96000.0,  512,  0.0,   0, 13 }, { 240, 0.0, 1057 } }, // F = 125: odd, no fraction needed
        { { H::AbletonLiveGeneric,     48000.0,  256,  0.0,   0, 0 },  { 240, 0.0, 466 } },
        { { H::AbletonLiveGeneric,     48000.0,  256,  0.0,  50, 0 },  { 2174, 0.0, 2400 } },
        { { H::BitwigStudio,           48000.0,  256,  0.0,  50, 0 },  { 240, 0.0, 466 } },  // the guard is for guard hosts only
    };

    for (const auto& c : cases)
    {
        // A new processor for each row, so that no latency published by a Live row carries over
        // into the next: the coordinator goes away with its last holder.
        PluginAudioProcessor processor;

        if (isLatencyGuardHost (c.setup.host))
            joinCoordinator (processor, c.setup.host);

        const auto result = compute (processor, c.setup);
        SCOPED_TRACE (testing::Message() << static_cast<int> (c.setup.host) << " " << c.setup.sampleRate << " Hz, block "
                                         << c.setup.blockSize << ", adjustment " << c.setup.adjustment << ", guard "
                                         << c.setup.guardMs << ", device " << c.setup.deviceLatency);
        EXPECT_EQ (result.writeAhead, c.expected.writeAhead);
        // Exact comparison of doubles works here because the expected fractions, 0.0 in this table
        // and 0.5 further down, have exact binary forms.
        EXPECT_EQ (result.fraction, c.expected.fraction);
        EXPECT_EQ (result.reported, c.expected.reported);
    }
}

TEST (Latency, ReaperRoundsToWholeBlocks)
{
    PluginAudioProcessor processor;
    joinCoordinator (processor, HostType::Reaper);

    // Offset 480 absorbed to 254 slots; 226 samples of the device's 240 are left, which REAPER
    // gets as one sample of latency while the stream waits for the rest of its 512-sample block.
    const auto result = compute (processor, { HostType::Reaper, 48000.0, 512, 0.0, 0, 50 });
    EXPECT_EQ (result.reported, 1);
    // 240 + (512 - 226) = 526: the part of the block not covered by the remaining 226 samples is
    // added to the basic write-ahead.
    EXPECT_EQ (result.writeAhead, 526);
    EXPECT_EQ (result.fraction, 0.0);
}

TEST (Latency, DeviceLatencyOfAnotherConnectionIsIgnored)
{
    PluginAudioProcessor processor;
    processor.hostType = HostType::BitwigStudio;
    processor.prepareToPlay (48000.0, 256);

    const auto old = makeDeviceSessionWord (1, 5, 2);
    // The upper 32 bits name the session and the lower 32 hold the latency, here 5 ms. The mask
    // must be 64 bits wide before it is inverted: the complement of a 32-bit 0xFFFFFFFF is 0 and
    // would wipe out the session as well.
    processor.deviceLatencyWord = (old & ~std::int64_t { 0xFFFFFFFF }) | 50;
    processor.deviceSession = makeDeviceSessionWord (1, 5, 3);
    processor.updateLatencyLocked();
    // Had the stale 5 ms been counted, this would be 466 + 240 = 706.
    EXPECT_EQ (processor.getLatencySamples(), 466);
}

TEST (Latency, OutOfRangeSettingsStayWithinTheRing)
{
    PluginAudioProcessor processor;
    joinCoordinator (processor, HostType::Reaper);

    // The huge values are there for the conversion: turning a double beyond the range of int into
    // an int is undefined, so the limit has to apply while the value is still a double. The same
    // processor is used throughout, so each pass also starts from the state left by the one
    // before.
    for (const auto adjustment : { 0.1, 5.0, 1.0e300, -1.0e300 })
    {
        const auto result = compute (processor, { HostType::Reaper, 48000.0, 16384, adjustment, 250, 999 });
        EXPECT_GE (result.writeAhead, 240);
        // The write-ahead plus one whole block, converted from samples to slots, plus one more
        // slot must fit into the ring.
        EXPECT_LE (result.writeAhead + 16384 / processor.rateMultiple + 1, SyncRing::size) << adjustment;
        EXPECT_GE (result.reported, 0);
    }
}

TEST (Latency, GuardIsStoredInStepsOf50)
{
    // Halves round up (25 to 50, 125 to 150) and results are kept within 0 to 250. The INT32
    // limits matter because adding 25 to INT32_MAX for rounding would overflow unless the value is
    // limited first.
    const std::pair<int, int> cases[] = { { -5, 0 }, { 0, 0 }, { 24, 0 }, { 25, 50 }, { 120, 100 }, { 125, 150 },
                                          { 249, 250 }, { 250, 250 }, { 300, 250 }, { INT32_MIN, 0 }, { INT32_MAX, 250 } };

    for (const auto& [ms, stored] : cases)
        EXPECT_EQ (PluginAudioProcessor::roundLatencyGuardMs (ms), stored) << ms;
}

TEST (LatencyCoordinator, LiveInstancesReportTheLargestLatencyUntilOneLeaves)
{
    auto first = std::make_unique<PluginAudioProcessor>();
    joinCoordinator (*first, HostType::AbletonLiveGeneric);
    compute (*first, { HostType::AbletonLiveGeneric, 48000.0, 256, 0.0, 0, 0 });
    EXPECT_EQ (first->getLatencySamples(), 466);

    auto second = std::make_unique<PluginAudioProcessor>();
    // The rest of the test means something only if both processors share one coordinator, hence an
    // assertion that stops it.
    ASSERT_EQ (second->pdcCoordinator, first->pdcCoordinator);
    joinCoordinator (*second, HostType::AbletonLiveGeneric);
    compute (*second, { HostType::AbletonLiveGeneric, 48000.0, 256, 0.0, 100, 0 });
    // The 100 ms guard at 48 kHz is 4800 samples, far above the 466 this instance needs by itself.
    EXPECT_EQ (second->getLatencySamples(), 4800);

    // The first learns of the larger value at its next timer tick.
    first->timerCallback();
    EXPECT_EQ (first->getLatencySamples(), 4800);
    // Reporting more than it needs obliges the first instance to delay its stream by the
    // difference, 4334 slots, so that it still matches what the host compensates for.
    EXPECT_EQ (first->ringWriteAhead, 240 + 4800 - 466);

    // Destroying the processor gives up its slot, so its 4800 no longer counts at the next tick.
    second.reset();
    first->timerCallback();
    EXPECT_EQ (first->getLatencySamples(), 466);
    EXPECT_EQ (first->ringWriteAhead, 240);
}

TEST (LatencyCoordinator, DeviceLatencyBelowTheSharedLatencyLeavesAFractionOfASlot)
{
    PluginAudioProcessor first, second;
    joinCoordinator (first, HostType::AbletonLiveGeneric);
    joinCoordinator (second, HostType::AbletonLiveGeneric);
    // Runs before the first instance's computation so that the 4800 samples (50 ms at 96 kHz) are
    // already published. The first then picks them up directly, without a timer tick.
    compute (second, { HostType::AbletonLiveGeneric, 96000.0, 512, 0.0, 50, 0 });

    // 4800 reported for all; this instance needs 932 and its device 125 samples (1.3 ms at
    // 96 kHz): the stream waits 3743 samples more, 1871.5 slots.
    const auto result = compute (first, { HostType::AbletonLiveGeneric, 96000.0, 512, 0.0, 0, 13 });
    EXPECT_EQ (result.reported, 4800);
    // 4800 - 932 - 125 = 3743 samples, or 1871.5 slots: the whole 1871 go on top of 240, and the
    // half goes into the fraction.
    EXPECT_EQ (result.writeAhead, 2111);
    EXPECT_EQ (result.fraction, 0.5);
}

TEST (LatencyCoordinator, LivesWhileAnInstanceHoldsItAndHas64Slots)
{
    std::weak_ptr<GlobalPDCLatencyCoordinator> gone;

    {
        // The slot numbers expected below start at 0, which requires that no processor from an
        // earlier test still holds the coordinator. The inner scope releases this pointer before
        // the expiry check at the end.
        auto coordinator = GlobalPDCLatencyCoordinator::getInstance();
        EXPECT_EQ (GlobalPDCLatencyCoordinator::getInstance(), coordinator);
        gone = coordinator;

        // Only compared, never used: any distinct addresses stand for instances.
        std::array<char, 65> instances {};
        auto* first = reinterpret_cast<PluginAudioProcessor*> (&instances[0]);

        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (coordinator->registerInstance (reinterpret_cast<PluginAudioProcessor*> (&instances[(size_t) i])), i);

        EXPECT_EQ (coordinator->registerInstance (first), 0) << "an instance keeps its slot";
        // The 65th instance finds all 64 slots taken and gets -1 instead of a slot.
        EXPECT_EQ (coordinator->registerInstance (reinterpret_cast<PluginAudioProcessor*> (&instances[64])), -1);

        const auto generation = coordinator->getGeneration();
        coordinator->unregisterInstance (first, 1);   // not its slot: nothing happens
        EXPECT_EQ (coordinator->getGeneration(), generation);
        coordinator->unregisterInstance (first, 0);
        // Giving up a slot raises the generation by exactly one, while the mismatched call above
        // left it alone.
        EXPECT_EQ (coordinator->getGeneration(), generation + 1);
        // The freed slot 0 is handed out again, to the instance that was turned away before.
        EXPECT_EQ (coordinator->registerInstance (reinterpret_cast<PluginAudioProcessor*> (&instances[64])), 0);
    }

    EXPECT_TRUE (gone.expired());
}

TEST (LatencyCoordinator, MaximaCountOccupiedSlotsOnlyAndLeaveOutTheAskingInstance)
{
    auto coordinator = GlobalPDCLatencyCoordinator::getInstance();

    // Only compared, never used: any distinct addresses stand for instances.
    std::array<char, 3> instances {};
    const auto instance = [&] (int i) { return reinterpret_cast<PluginAudioProcessor*> (&instances[(size_t) i]); };

    const auto a = coordinator->registerInstance (instance (0));
    const auto b = coordinator->registerInstance (instance (1));
    const auto c = coordinator->registerInstance (instance (2));
    // A full coordinator answers -1, so the test stops here rather than publish under such a
    // number.
    ASSERT_TRUE (a >= 0 && b >= 0 && c >= 0);

    // publish takes the slot, then the instance's own latency, then the one it reports. The two
    // maxima are separate and here come from different slots: 900 from the first, 2400 from the
    // second.
    coordinator->publish (a, 900, 100);     // the largest own latency, not the largest reported
    coordinator->publish (b, 300, 2400);
    coordinator->publish (c, -5, -7);

    auto largest = coordinator->largestLatencies();
    EXPECT_EQ (largest.own, 900);
    EXPECT_EQ (largest.reported, 2400);
    // The second argument is the asking instance's own value and takes part in the maximum: the
    // others have 300 and -5, so 500 wins. Asked by the second instance, the first one's 900 wins.
    EXPECT_EQ (coordinator->largestOwnLatency (instance (0), 500), 500) << "its own slot is not asked";
    EXPECT_EQ (coordinator->largestOwnLatency (instance (1), 500), 900);

    const auto generation = coordinator->getGeneration();
    coordinator->publish (b, 300, 2400);
    EXPECT_EQ (coordinator->getGeneration(), generation) << "an unchanged value";

    coordinator->unregisterInstance (instance (0), a);
    coordinator->unregisterInstance (instance (1), b);
    largest = coordinator->largestLatencies();
    // Only the third instance is left, with -5 and -7, which shows that the maximum starts from 0.
    EXPECT_EQ (largest.own, 0) << "a slot left counts no more, and no maximum is below 0";
    EXPECT_EQ (largest.reported, 0);
    EXPECT_FALSE (coordinator->holdsSlot (instance (0), a));
    EXPECT_TRUE (coordinator->holdsSlot (instance (2), c));
    // numSlots is one past the last valid index, so the range must be checked before the slot is
    // looked up.
    EXPECT_FALSE (coordinator->holdsSlot (instance (2), GlobalPDCLatencyCoordinator::numSlots));

    coordinator->unregisterInstance (instance (2), c);
}
