#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClickTake.h"

namespace chain
{

/** What the user records of the unit: the sound of its click, or the MIDI note it sends with it. */
using ClickSource = ClickTake::Source;

/** One run of the calibration loop: record the unit's clicks, play the recording back into the
    plug-in while its window's wizard shows the play-back step, record the clicks again with the
    adjustment it stored. */
struct CalibrationRequest
{
    std::uint32_t seed = 1;            // the host's lateness and clock drift
    /** The host's audio clock against the USB clock; nothing: as the seed draws it. */
    std::optional<double> driftPpm;
    double sampleRate = 48000.0;
    int blockSize = 256;
    ClickSource source = ClickSource::audio;
    /** How much later than the host believes the user's interface records (positive) or earlier
        (negative): the latency its driver does not report. */
    double interfaceDelayMs = 0.0;
    double bpm = 120.0;
    /** The Latency Adjustment before the take, in ms: a user who calibrates again starts from the last one. */
    double startAdjustmentMs = 0.0;
};

struct CalibrationFigures
{
    double driftPpm = 0.0;
    double adjustmentBeforeMs = 0.0;
    double storedAdjustmentMs = 0.0;
    bool wizardReachedPlayBack = false;     // opened and stepped there with its buttons
    bool wizardShowsResult = false;         // on its last step after the take played back...
    double wizardResultMs = 0.0;            // ...with this result
    bool wizardClosed = false;              // by Next on the last step
    bool armedAfterPlayback = false;
    std::vector<double> offsetsBeforeMs;    // each recorded click from its beat, first recording
    std::vector<double> offsetsAfterMs;     // the same after the calibration

    double medianAfterMs() const;
    double worstAfterMs() const;            // largest distance from the beat
    double medianBeforeMs() const;
};

CalibrationFigures runCalibrationLoop (const CalibrationRequest& request);

/** The request and what it measured, on one line. */
std::string describe (const CalibrationRequest& request, const CalibrationFigures& figures);

/** The command that replays one run. */
std::string replayCommand (const CalibrationRequest& request);

} // namespace chain
