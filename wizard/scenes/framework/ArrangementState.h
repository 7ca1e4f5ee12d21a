#pragma once

#include <array>

namespace AutoDetect
{
/** One frame of an arrangement picture, built from the phase for every paint. */
struct ArrangementState
{
    std::array<float, 2> armLevel { 0.0f, 0.0f }; // how far each track's arm button is lit
    bool recording = false;                        // record button lit
    bool playing = false;                          // play button lit
    bool playheadShown = true;
    double playheadBeat = 0.0;
    bool clipShown = false;
    int clipLane = 1;
    double clipStartBeat = 0.0;
    double clipEndBeat = 8.3;
    bool clipRecording = false;  // clip drawn in the record colour
    float clipOffsetY = 0.0f;    // added to the clip's top while it is dragged
    int selectedTrack = 0;       // -1 none
    float highlight = 0.0f;      // outline round track 0's header, 0 to 1
    float monitorOff = 0.0f;     // the recording's monitoring being switched off, 0 to 1
};
} // namespace AutoDetect
