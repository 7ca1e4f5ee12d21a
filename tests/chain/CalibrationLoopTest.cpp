#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

#include "CalibrationLoop.h"

namespace
{

using chain::ClickSource;

/** The unit's clicks, recorded through an interface that adds a latency its driver does not
    report, played back into the plug-in while its wizard shows the play-back step: the wizard
    ends on its result, and the clicks recorded again sit on the host's beats, whatever the
    interface added. */
struct LoopCase
{
    double sampleRate;
    int blockSize;
    ClickSource source;
    double interfaceDelayMs;
    double startAdjustmentMs = 0.0;   // a user calibrating again starts from the last adjustment
};

class CalibrationLoop : public ::testing::TestWithParam<LoopCase>
{
protected:
    /** The sanitizer builds look for other faults than the seeds do, at several times the cost. */
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    static constexpr std::uint32_t seedsRun = 1;
#else
    static constexpr std::uint32_t seedsRun = 2;
#endif
};

/** About five slots at 48 kHz. */
constexpr double onTheBeatMs = 0.1;

TEST_P (CalibrationLoop, TheTakePlayedBackMovesTheUnitOntoTheHostsBeats)
{
    for (std::uint32_t seed = 1; seed <= seedsRun; ++seed)
    {
        chain::CalibrationRequest request;
        request.seed = seed;
        request.sampleRate = GetParam().sampleRate;
        request.blockSize = GetParam().blockSize;
        request.source = GetParam().source;
        request.interfaceDelayMs = GetParam().interfaceDelayMs;
        request.startAdjustmentMs = GetParam().startAdjustmentMs;
        // The host's audio clock runs with the USB clock: against a drifting one the driver's
        // single-word steps move the unit by tenths of a millisecond between the take and the
        // check, which is the stream's to answer for, not the measurement's.
        request.driftPpm = 0.0;

        const auto figures = chain::runCalibrationLoop (request);
        const auto context = chain::describe (request, figures) + "\n  replay: " + chain::replayCommand (request);
        std::cout << chain::describe (request, figures) << std::endl;

        ASSERT_FALSE (figures.offsetsBeforeMs.empty()) << context;
        EXPECT_TRUE (figures.wizardReachedPlayBack) << context;
        EXPECT_TRUE (figures.wizardShowsResult) << context;
        EXPECT_DOUBLE_EQ (figures.wizardResultMs, figures.storedAdjustmentMs) << context;
        EXPECT_FALSE (figures.armedAfterPlayback) << context;
        EXPECT_TRUE (figures.wizardClosed) << context;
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
                                             LoopCase { 44100.0, 512, ClickSource::midi, -7.0 },
                                             LoopCase { 48000.0, 256, ClickSource::audio, -7.0, -20.0 },
                                             LoopCase { 44100.0, 512, ClickSource::midi, 7.0, 5.0 }),
                          [] (const ::testing::TestParamInfo<LoopCase>& param)
                          {
                              const auto& c = param.param;
                              return std::to_string ((int) c.sampleRate) + "Hz" + std::to_string (c.blockSize)
                                     + (c.source == ClickSource::audio ? "Audio" : "Midi")
                                     + (c.interfaceDelayMs > 0.0 ? "Later" : "Earlier") + std::to_string ((int) std::abs (c.interfaceDelayMs)) + "ms"
                                     + (c.startAdjustmentMs != 0.0 ? "Again" : "");
                          });

} // namespace
