#pragma once

#include <optional>

#include "AutoDetectTypes.h"

/** The loop of each step's picture: its period, and the picture's phase after a time on the step. */
namespace AutoDetect
{
/** Seconds per loop; choosing the source has no animation. */
std::optional<double> animationPeriodSeconds (Step step);

/** 0 to 1, repeating over the period; the result picture plays once and holds at 0.999. */
double scenePhase (Step step, double elapsedSeconds);
} // namespace AutoDetect
