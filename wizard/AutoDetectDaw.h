#pragma once

#include <cstdint>

namespace AutoDetect
{
/** The wizard's own name for the host it runs in; it picks the pictures' look and the texts.
    The numbers are stored with the wizard's state, so they never change (5 is not used). */
enum class Daw : std::int32_t
{
    unknown = 0,
    ableton = 1,
    bitwig = 2,
    cubase = 3,
    flStudio = 4,
    proTools = 6,
    reaper = 7,
    reason = 8,
    studioOne = 9,
    luna = 10
};
} // namespace AutoDetect
