#pragma once

namespace AutoDetect
{
/** What the wizard knows of the measurement, filled for every paint. */
struct SceneStatus
{
    bool listening = false; // the plug-in is armed and waiting for the recording
    double resultMs = 0.0;  // the measured Latency Adjustment
};
} // namespace AutoDetect
