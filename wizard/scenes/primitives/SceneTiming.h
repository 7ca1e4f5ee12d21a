#pragma once

#include "wizard/AutoDetectStep.h"

namespace AutoDetect
{
/** The loop period of a step's picture in seconds; 0 for a step without one. */
double animationPeriod (Step step);

/** The beat number 1 to 4 of a 4/4 bar; 1 for a negative beat. */
int beatInBar (double beat);

/** The bar number counted from 1 (bar 0 before beat 0). */
int barOfBeat (double beat);
} // namespace AutoDetect
