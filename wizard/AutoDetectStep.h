#pragma once

#include <cstdint>

namespace AutoDetect
{
/** The wizard's step. Stored by the processor so that a rebuilt window reopens where it was. */
enum class Step : std::int32_t
{
    chooseSource = 0,
    record = 1,
    route = 2,
    playBack = 3,
    done = 4
};
} // namespace AutoDetect
