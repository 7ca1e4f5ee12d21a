// The engine against a simulated plug-in in virtual time: it locks, keeps every word, follows the
// clock, and does exactly the same thing twice.

#include "StreamSimulation.h"

#include "QTavoProtocol.h"

#include <gtest/gtest.h>

namespace
{

using simulation::Scenario;
using simulation::ScenarioEvent;

Scenario shortScenario()
{
    Scenario scenario;
    scenario.frames = 12000;
    return scenario;
}

TEST (StreamSimulationTest, SameScenarioTwiceGivesTheSameWordsAtTheUnit)
{
    auto scenario = shortScenario();
    scenario.jitterMs = 1.5;
    scenario.driftPpm = 150.0;
    scenario.seed = 7;
    scenario.events = { { 4000, ScenarioEvent::Kind::pause, 20 } };

    const auto first = simulation::run (scenario);
    const auto second = simulation::run (scenario);

    ASSERT_FALSE (first.words.empty());
    ASSERT_EQ (first.words.size(), second.words.size());
    for (std::size_t i = 0; i < first.words.size(); ++i)
    {
        ASSERT_EQ (first.words[i].frame, second.words[i].frame) << i;
        ASSERT_EQ (first.words[i].position, second.words[i].position) << i;
        ASSERT_EQ (first.words[i].value, second.words[i].value) << i;
    }
}

// Blocks of 256 words against 48-word frames: the lowest fill before a write swings by 16 words as
// writes due on a frame start land in that frame or the next; none of it is drift.
TEST (StreamSimulationTest, WithoutDriftTheOffsetStaysWithinFourSlots)
{
    auto scenario = shortScenario();
    scenario.frames = 24000;

    const auto figures = simulation::run (scenario);

    ASSERT_TRUE (figures.offsetMin.has_value());
    EXPECT_LE (*figures.offsetMax - *figures.offsetMin, 4.0);
    EXPECT_EQ (figures.relocks, 0u);
}

struct LockCase
{
    const char* name;
    double sampleRate;
    std::uint32_t blockSize;
    double driftPpm;
    std::uint32_t hostCode;
    bool ostroII;
    std::uint32_t frames = 12000;
    std::uint32_t lockWithin = 6000;     // frames
    double offsetSpreadMax = 0.0;        // slots peak to peak after the lock; 0: not checked
};

class SimulatedStreamTest : public ::testing::TestWithParam<LockCase> {};

TEST_P (SimulatedStreamTest, LocksAndLosesNoWord)
{
    auto scenario = shortScenario();
    scenario.frames = GetParam().frames;
    scenario.sampleRate = GetParam().sampleRate;
    scenario.blockSize = GetParam().blockSize;
    scenario.driftPpm = GetParam().driftPpm;
    scenario.hostCode = GetParam().hostCode;
    if (GetParam().ostroII)
        scenario.unit = units::UnitConfig::ostroII();

    const auto figures = simulation::run (scenario);

    ASSERT_TRUE (figures.framesToLock.has_value());
    EXPECT_LT (*figures.framesToLock, GetParam().lockWithin);
    EXPECT_EQ (figures.relocks, 0u);
    EXPECT_EQ (figures.wordsLost, 0);
    EXPECT_EQ (figures.underrunFrames, 0u);
    EXPECT_EQ (figures.overrunFrames, 0u);
    EXPECT_GT (figures.ticksArrived, 0u);
    if (GetParam().offsetSpreadMax > 0.0)
    {
        ASSERT_TRUE (figures.offsetMin.has_value());
        EXPECT_LE (*figures.offsetMax - *figures.offsetMin, GetParam().offsetSpreadMax);
    }
}

// Blocks of a whole number of frames' words (441 at 44.1 kHz, 480 at 48 kHz) bring the accumulator
// back to the same value at every write, and a clock 200 ppm off moves the writes across a frame
// start only every 5 s: the stream still locks at once and follows the clock to within the words
// of a frame.
INSTANTIATE_TEST_SUITE_P (Scenarios, SimulatedStreamTest,
                          ::testing::Values (LockCase { "Steady48k", 48000.0, 256, 0.0, 0, false },
                                             LockCase { "Drift200ppm", 48000.0, 256, 200.0, 0, false },
                                             LockCase { "Framing44k1", 44100.0, 441, 0.0, 0, false },
                                             LockCase { "Block2048At96k", 96000.0, 2048, -100.0, 0, false },
                                             LockCase { "Block32", 48000.0, 32, 0.0, 0, false },
                                             LockCase { "Retiming", 48000.0, 256, 0.0, 10, true },
                                             LockCase { "Framing44k1FastClock", 44100.0, 441, 200.0, 0, false, 20000, 2000, 60.0 },
                                             LockCase { "Framing44k1SlowClock", 44100.0, 441, -200.0, 0, false, 20000, 2000, 60.0 },
                                             LockCase { "TenMsAt48kFastClock", 48000.0, 480, 200.0, 0, false, 20000, 2000, 60.0 },
                                             LockCase { "TenMsAt48kSlowClock", 48000.0, 480, -200.0, 0, false, 20000, 2000, 60.0 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

struct SlowHostCase
{
    const char* name;
    double driftPpm;
    double jitterMs;
};

class RetimedSlowHostTest : public ::testing::TestWithParam<SlowHostCase> {};

// The re-timing clock withholds a step's word only over the frames after it, so behind a host whose
// clock runs slow the ring holds fewer words than the drift tracker's plain figure; with blocks
// arriving late on top, the ring must still never run dry.
TEST_P (RetimedSlowHostTest, NeverRunsDry)
{
    auto scenario = shortScenario();
    scenario.frames = 36000;
    scenario.hostCode = static_cast<std::uint32_t> (DeviceHostCode::reason);
    scenario.unit = units::UnitConfig::ostroII();
    scenario.driftPpm = GetParam().driftPpm;
    scenario.jitterMs = GetParam().jitterMs;

    const auto figures = simulation::run (scenario);

    ASSERT_TRUE (figures.framesToLock.has_value());
    EXPECT_EQ (figures.underrunFrames, 0u);
    EXPECT_EQ (figures.overrunFrames, 0u);
    EXPECT_EQ (figures.relocks, 0u);
    EXPECT_EQ (figures.wordsLost, 0);
}

INSTANTIATE_TEST_SUITE_P (Drifts, RetimedSlowHostTest,
                          ::testing::Values (SlowHostCase { "Minus200ppmJitter2ms", -200.0, 2.0 },
                                             SlowHostCase { "Minus200ppmJitter1ms", -200.0, 1.0 },
                                             SlowHostCase { "Minus100ppmJitter2ms", -100.0, 2.0 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

}
