#pragma once

#include <cstdint>

/** The calibration wizard's vocabulary, shared by the wizard, its pictures and the editor. */
namespace AutoDetect
{
/** The wizard's step; the processor keeps it as a number so that a rebuilt window reopens there. */
enum class Step : std::int32_t { chooseSource = 0, record = 1, route = 2, playBack = 3, done = 4 };

/** The wizard's own host identity; it has no value 5. */
enum class Daw : std::int32_t
{
    unknown = 0, ableton = 1, bitwig = 2, cubase = 3, flStudio = 4,
    proTools = 6, reaper = 7, reason = 8, studioOne = 9, luna = 10
};

/** What the user records and plays back into the plug-in. */
enum class Source : std::int32_t { audio = 0, midi = 1 };
} // namespace AutoDetect

/** What the status pill of the play-back step says; the editor derives it from the processor's
    calibration status. */
enum class ListenStatus : std::int32_t { ready = 0, listening = 1, nothingArrived = 2, offsetOutOfRange = 3 };
