#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "CalibrationLoop.h"

namespace
{

using chain::ClickSource;

/** The unit's clicks, recorded through an interface that adds a latency its driver does not
    report, played back into the armed plug-in: recorded again afterwards, they sit on the host's
    beats, whatever the interface added. */
struct LoopCase
{
    double sampleRate;
    int blockSize;
    ClickSource source;
    double interfaceDelayMs;
};

class CalibrationLoop : public ::testing::TestWithParam<LoopCase> {};

/** About five slots at 48 kHz. */
constexpr double onTheBeatMs = 0.1;

TEST_P (CalibrationLoop, TheTakePlayedBackMovesTheUnitOntoTheHostsBeats)
{
    for (const std::uint32_t seed : { 1u, 2u })
    {
        chain::CalibrationRequest request;
        request.seed = seed;
        request.sampleRate = GetParam().sampleRate;
        request.blockSize = GetParam().blockSize;
        request.source = GetParam().source;
        request.interfaceDelayMs = GetParam().interfaceDelayMs;
        // The host's audio clock runs with the USB clock: against a drifting one the driver's
        // single-word steps move the unit by tenths of a millisecond between the take and the
        // check, which is the stream's to answer for, not the measurement's.
        request.driftPpm = 0.0;

        const auto figures = chain::runCalibrationLoop (request);
        const auto context = chain::describe (request, figures) + "\n  replay: " + chain::replayCommand (request);
        std::cout << chain::describe (request, figures) << std::endl;

        ASSERT_FALSE (figures.offsetsBeforeMs.empty()) << context;
        EXPECT_EQ (figures.status, 4) << "a result stored: " << context;
        EXPECT_FALSE (figures.armedAfterPlayback) << context;
        ASSERT_GE (figures.offsetsAfterMs.size(), 6u) << "the second take holds the unit's clicks: " << context;
        EXPECT_LE (std::abs (figures.medianAfterMs()), onTheBeatMs) << context;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesSourcesAndInterfaces, CalibrationLoop,
                          ::testing::Values (LoopCase { 48000.0, 256, ClickSource::audio, 7.0 },
                                             LoopCase { 48000.0, 256, ClickSource::audio, -7.0 },
                                             LoopCase { 48000.0, 256, ClickSource::midi, 7.0 },
                                             LoopCase { 48000.0, 256, ClickSource::midi, -7.0 },
                                             LoopCase { 44100.0, 512, ClickSource::audio, 7.0 },
                                             LoopCase { 44100.0, 512, ClickSource::audio, -7.0 },
                                             LoopCase { 44100.0, 512, ClickSource::midi, 7.0 },
                                             LoopCase { 44100.0, 512, ClickSource::midi, -7.0 }));

} // namespace
