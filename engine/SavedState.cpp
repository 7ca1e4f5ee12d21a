#include "PluginAudioProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace
{
    /** Written as the second field of every state; older readers skipped it, so it is never
        checked when reading either. */
    constexpr std::int32_t formatMarker = 256;

    /** Reads the little-endian fields of a state blob; a read past the end yields nothing. */
    class StateReader
    {
    public:
        StateReader (const void* data, int size)
            : bytes (static_cast<const std::uint8_t*> (data)), remaining (data != nullptr ? std::max (size, 0) : 0) {}

        int left() const noexcept   { return remaining; }

        std::optional<std::uint64_t> read (int count) noexcept
        {
            const auto available = std::min (count, remaining);
            std::uint64_t value = 0;

            for (int i = 0; i < available; ++i)
                value |= static_cast<std::uint64_t> (bytes[i]) << (8 * i);

            bytes += available;
            remaining -= available;

            if (available < count)
                return std::nullopt;

            return value;
        }

        /** UTF-8 text up to the next zero byte (consumed) or the end. */
        juce::String readText()
        {
            auto length = 0;

            while (length < remaining && bytes[length] != 0)
                ++length;

            auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), length);
            const auto consumed = std::min (length + 1, remaining);
            bytes += consumed;
            remaining -= consumed;
            return text;
        }

    private:
        const std::uint8_t* bytes;
        int remaining;
    };
}

std::int32_t PluginAudioProcessor::roundLatencyGuardMs (std::int32_t ms) noexcept
{
    if (ms < 0)
        return 0;

    if (ms > 250)
        return 250;

    return (ms + 25) / 50 * 50;
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, false);

    stream.writeDouble (latencyAdjustment);
    stream.writeInt (formatMarker);
    stream.writeInt (latencyGuardMs);
    stream.writeByte (showSettingsPage ? 1 : 0);

    {
        const std::scoped_lock lock (deviceSelectionMutex);
        const auto id = savedDeviceId.toUTF8();
        stream.write (id.getAddress(), id.sizeInBytes());   // with its terminating zero byte
        stream.writeInt (static_cast<int> (savedDeviceType));
    }

    stream.writeByte (forceAutoplay.load() ? 1 : 0);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    StateReader reader (data, sizeInBytes);

    // A stored adjustment outside what the editor and the calibration can produce is damage.
    if (const auto bits = reader.read (8))
    {
        const auto value = std::bit_cast<double> (*bits);
        latencyAdjustment = std::isfinite (value) ? std::clamp (value, -maxLatencyAdjustmentSeconds, maxLatencyAdjustmentSeconds) : 0.0;
    }
    else
    {
        latencyAdjustment = 0.0;
    }

    reader.read (4);   // the format marker

    if (reader.left() > 4)
    {
        const auto guard = reader.read (4);
        const auto value = guard ? static_cast<std::int32_t> (*guard) : -1;
        latencyGuardMs = roundLatencyGuardMs (std::max (value, 0));
    }
    else
    {
        // Older states kept the guard as an on/off flag.
        const auto flag = reader.read (1);
        latencyGuardMs = (flag && *flag != 0) ? 250 : 0;
    }

    const auto page = reader.read (1);
    showSettingsPage = page && *page != 0;

    {
        const std::scoped_lock lock (deviceSelectionMutex);
        savedDeviceId = reader.left() > 0 ? reader.readText() : juce::String();

        const auto type = reader.left() >= 4 ? reader.read (4) : std::nullopt;
        const auto model = type ? static_cast<std::int32_t> (*type) : -1;
        savedDeviceType = (model >= 0 && model <= 2) ? static_cast<DeviceModel> (model) : DeviceModel::none;

        savedDeviceRestorePending = true;
        autoConnectEnabled = true;
    }

    const auto autoplay = reader.read (1);
    forceAutoplay.exchange (autoplay && *autoplay != 0);

    devicesChanged = true;
    triggerAsyncUpdate();

    updateLatencyLocked();
}
