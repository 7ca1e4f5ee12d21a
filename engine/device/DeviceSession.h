#pragma once

#include <cstdint>

class PluginAudioProcessor;

/** The processor's connection state in one atomic 64-bit word:
    bit 63 connected, bits 40-62 a connection serial, bits 32-39 the slot, bits 0-31 the driver's
    session id. A disconnect clears bit 63 only; the serial makes every connection's word new. */
namespace DeviceSessionWord
{
    inline constexpr std::uint64_t connected = 1ull << 63;

    constexpr bool isConnected (std::int64_t word) noexcept   { return (static_cast<std::uint64_t> (word) & connected) != 0; }
    constexpr int slotOf (std::int64_t word) noexcept          { return static_cast<int> ((static_cast<std::uint64_t> (word) >> 32) & 0xFF); }
    constexpr std::uint32_t sessionIdOf (std::int64_t word) noexcept { return static_cast<std::uint32_t> (word); }
    constexpr std::int64_t withoutConnected (std::int64_t word) noexcept
    {
        return static_cast<std::int64_t> (static_cast<std::uint64_t> (word) & ~connected);
    }
}

constexpr std::int64_t makeDeviceSessionWord (int slot, std::uint32_t sessionId, std::uint32_t serial) noexcept
{
    const auto high = (static_cast<std::uint64_t> (slot) & 0xFF) | (static_cast<std::uint64_t> (serial & 0x7FFFFF) << 8);
    return static_cast<std::int64_t> ((high << 32) | sessionId | DeviceSessionWord::connected);
}

/** A snapshot of the session word. */
struct DeviceSessionInfo
{
    std::int64_t word = 0;
    bool connected = false;
    int slot = -1;
    std::uint32_t sessionId = 0;
};

/** The audio thread's pin of the session for one block: while it holds, a disconnect waits
    before it touches the device. */
class DeviceSessionUse
{
public:
    explicit DeviceSessionUse (PluginAudioProcessor& processor) noexcept;
    ~DeviceSessionUse();

    DeviceSessionUse (const DeviceSessionUse&) = delete;
    DeviceSessionUse& operator= (const DeviceSessionUse&) = delete;

    const std::int64_t word;
    const bool pinned;
    const int slot;
    const std::uint32_t sessionId;

private:
    DeviceSessionUse (PluginAudioProcessor&, const DeviceSessionInfo&) noexcept;

    PluginAudioProcessor& owner;
};
