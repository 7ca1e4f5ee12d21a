#pragma once

#include <algorithm>
#include <cstdint>

/** The processor's own SyncWord ring: the delay line between the writer and the device. */
namespace SyncRing
{
    inline constexpr int size = 32768;
    inline constexpr int mask = size - 1;

    constexpr int wrap (int index) noexcept { return index & mask; }

    /** Empties `count` slots of the ring from `index` on (wrapped), at most the whole ring. */
    inline void clear (std::uint16_t* ring, int index, int count) noexcept
    {
        const auto first = wrap (index);
        const auto total = std::clamp (count, 0, size);
        const auto head = std::min (total, size - first);
        std::fill_n (ring + first, head, std::uint16_t { 0 });
        std::fill_n (ring, total - head, std::uint16_t { 0 });
    }
}
