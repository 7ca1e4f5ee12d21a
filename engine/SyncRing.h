#pragma once

#include <cstdint>

/** The processor's own SyncWord ring: the delay line between the writer and the device. */
namespace SyncRing
{
    inline constexpr int size = 32768;
    inline constexpr int mask = size - 1;

    constexpr int wrap (int index) noexcept { return index & mask; }
}
