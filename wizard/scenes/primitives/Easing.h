#pragma once

namespace AutoDetect
{
/** Easing and timing on a picture's phase (0 to 1 over its loop). */

/** x limited to 0 to 1. */
double clamp01 (double x);

/** The smooth S curve of clamp01 (x): slow at both ends. */
double smoothStep (double x);

/** Where t lies between start and end, limited to 0 to 1. When start equals end the progress
    jumps there: 0 before it, 1 from it on. */
double linearProgress (double t, double start, double end);

/** smoothStep of linearProgress. */
double easedProgress (double t, double start, double end);

/** 0 before start, rising to 1 over ramp, 1 until end - ramp, falling to 0 at end. */
double fadeWindow (double t, double start, double end, double ramp);
} // namespace AutoDetect
