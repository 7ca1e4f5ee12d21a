#pragma once

#include "AutoDetectStep.h"

/** Where a step's picture is in its loop after a time on the step. */
namespace AutoDetect
{
/** 0 to 1, repeating over the step's period; the result picture plays once and holds at 0.999.
    0 on a step without a picture. */
double scenePhase (Step step, double elapsedSeconds);

/** True once the picture no longer changes: the result picture from where it holds. */
bool sceneHolds (Step step, double elapsedSeconds);
} // namespace AutoDetect
