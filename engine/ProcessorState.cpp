/*
 * Turns the settings into a flat byte blob and back. Fields carry no tags or offsets, so read and
 * write must keep the same order and widths. Reading goes through a bounds-checked cursor and
 * replaces missing or out-of-range values, while writing stores the members as they stand.
 */
#include "ProcessorState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace
{
    /** Reads little-endian fields; a read past the end yields nothing. */
    class Reader
    {
    public:
        // Null data counts as empty whatever size says, so the reads that follow never touch the
        // pointer.
        Reader (const void* data, std::size_t size)
            : bytes (static_cast<const std::uint8_t*> (data)), remaining (data != nullptr ? size : 0) {}

        std::size_t left() const noexcept   { return remaining; }

        std::optional<std::uint64_t> read (std::size_t count) noexcept
        {
            const auto available = std::min (count, remaining);
            std::uint64_t value = 0;

            for (std::size_t i = 0; i < available; ++i)
                value |= static_cast<std::uint64_t> (bytes[i]) << (8 * i);

            // A short read still uses up the bytes that were left, so the fields after it come up
            // missing too instead of being read from the middle of this one.
            bytes += available;
            remaining -= available;

            if (available < count)
                return std::nullopt;

            return value;
        }

        /** The text up to the next zero byte (which is consumed) or the end; the empty text when
            it is longer than maxLength, though its bytes are consumed all the same. */
        std::string readText (std::size_t maxLength)
        {
            const auto* end = std::find (bytes, bytes + remaining, std::uint8_t { 0 });
            const auto length = static_cast<std::size_t> (end - bytes);
            std::string text = length <= maxLength ? std::string (bytes, end) : std::string();
            // The extra one is the zero byte; the minimum keeps the cursor inside the blob when
            // the text runs to the end without one.
            const auto consumed = std::min (length + 1, remaining);
            bytes += consumed;
            remaining -= consumed;
            return text;
        }

    private:
        const std::uint8_t* bytes;
        std::size_t remaining;
    };

    void append (std::vector<std::uint8_t>& bytes, std::uint64_t value, int size)
    {
        // Lowest byte first, matching Reader: 256 in four bytes becomes 0, 1, 0, 0.
        for (int i = 0; i < size; ++i)
            bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }
}

ProcessorState ProcessorState::read (const void* data, std::size_t size)
{
    Reader reader (data, size);
    ProcessorState state;

    if (const auto bits = reader.read (8))
    {
        const auto value = std::bit_cast<double> (*bits);
        // The finite test comes first because clamp would let a NaN through. A stored 0.25 becomes
        // 0.1.
        state.latencyAdjustment = std::isfinite (value) ? std::clamp (value, -maxLatencyAdjustmentSeconds, maxLatencyAdjustmentSeconds)
                                                        : 0.0;
    }

    reader.read (4);   // the marker: written, never checked

    // The page byte follows the guard in both layouts, so a four-byte guard needs more than four
    // bytes here.
    if (reader.left() > 4)
    {
        const auto guard = reader.read (4);
        // Negative values become 0 and the rest are rounded: 130 gives 155 / 50 = 3, so 150 ms.
        state.latencyGuardMs = roundLatencyGuardMs (guard ? std::max (static_cast<std::int32_t> (*guard), 0) : 0);
    }
    else
    {
        const auto flag = reader.read (1);
        state.latencyGuardMs = (flag && *flag != 0) ? 250 : 0;
    }

    const auto page = reader.read (1);
    state.showSettingsPage = page && *page != 0;

    if (reader.left() > 0)
        state.savedDeviceId = reader.readText (maxSavedDeviceIdBytes);

    // With fewer than four bytes left nothing is consumed, so a lone last byte is still read as
    // the autoplay flag.
    if (reader.left() >= 4)
    {
        const auto model = static_cast<std::int32_t> (*reader.read (4));

        if (model >= 0 && model <= 2)
            state.savedDeviceType = static_cast<DeviceModel> (model);
    }

    const auto autoplay = reader.read (1);
    state.forceAutoplay = autoplay && *autoplay != 0;
    return state;
}

std::vector<std::uint8_t> ProcessorState::write() const
{
    std::vector<std::uint8_t> bytes;
    append (bytes, std::bit_cast<std::uint64_t> (latencyAdjustment), 8);
    append (bytes, static_cast<std::uint32_t> (formatMarker), 4);
    append (bytes, static_cast<std::uint32_t> (latencyGuardMs), 4);
    bytes.push_back (showSettingsPage ? 1 : 0);
    bytes.insert (bytes.end(), savedDeviceId.begin(), savedDeviceId.end());
    // The id has no length field; this byte alone tells read where it ends, so the id itself must
    // contain no zero byte.
    bytes.push_back (0);
    append (bytes, static_cast<std::uint32_t> (savedDeviceType), 4);
    bytes.push_back (forceAutoplay ? 1 : 0);
    return bytes;
}
