/*
 * Keeps a connection usable from several threads through atomics alone. A pin adds itself to
 * sessionUsers and then reads the session word again, while a disconnect clears the connected bit
 * and then waits for the count to reach zero, so at least one of the two notices the other. The
 * latency word carries the high half of the session word it belongs to, which ties each value to
 * its connection.
 */
#include "engine/PluginAudioProcessor.h"

#include <thread>

DeviceSessionInfo PluginAudioProcessor::pinSession() noexcept
{
    const auto word = deviceSession.load();

    if (! DeviceSessionWord::isConnected (word))
        return { word, false, -1, 0 };

    // Counted before the word is read again: the other way round, a disconnect could find no users
    // between the two steps and go on.
    ++sessionUsers;

    // A disconnect clears the connected bit before it waits for the users: a pin that raced
    // with it sees the changed word here and lets go.
    if (deviceSession.load() != word)
    {
        --sessionUsers;
        return { word, false, -1, 0 };
    }

    return { word, true, DeviceSessionWord::slotOf (word), DeviceSessionWord::sessionIdOf (word) };
}

void PluginAudioProcessor::unpinSession() noexcept
{
    --sessionUsers;
}

DeviceSessionInfo PluginAudioProcessor::getSessionInfo() const noexcept
{
    const auto word = deviceSession.load();

    if (! DeviceSessionWord::isConnected (word))
        return { word, false, -1, 0 };

    return { word, true, DeviceSessionWord::slotOf (word), DeviceSessionWord::sessionIdOf (word) };
}

bool PluginAudioProcessor::dropSessionIfCurrent (std::int64_t word) noexcept
{
    // A stream the driver ended is reported before it is dropped: the calibration waits for the
    // claim again.
    if (! isUnitLetGoByProcessor())
        disarmCalibration (stopped);

    // The exchange takes effect only while the word is unchanged, so a connection made since, with
    // its new serial, stays connected.
    return deviceSession.compare_exchange_strong (word, DeviceSessionWord::withoutConnected (word));
}

void PluginAudioProcessor::waitForSessionUsers() const noexcept
{
    while (sessionUsers.load() != 0)
        std::this_thread::yield();
}

void PluginAudioProcessor::publishDeviceLatency (std::int64_t sessionHalf, std::uint16_t value)
{
    // The value is or-ed in, so sessionHalf must come with its low bits clear.
    const auto old = deviceLatencyWord.exchange (sessionHalf | value);

    if (static_cast<std::uint16_t> (old & 0xFFFF) != value)
    {
        deviceLatencyChanged.exchange (true);
        triggerAsyncUpdate();
    }
}

std::uint16_t PluginAudioProcessor::getDeviceLatency() const noexcept
{
    const auto word = deviceLatencyWord.load();
    // The high half includes the connected bit and the serial, so a disconnect alone already makes
    // the stored value read as 0.
    return (word >> 32) == (deviceSession.load() >> 32) ? static_cast<std::uint16_t> (word & 0xFFFF) : 0;
}

// One pin supplies all the const members, so they describe the same connection.
DeviceSessionUse::DeviceSessionUse (PluginAudioProcessor& processor) noexcept
    : DeviceSessionUse (processor, processor.pinSession())
{
}

DeviceSessionUse::DeviceSessionUse (PluginAudioProcessor& processor, const DeviceSessionInfo& info) noexcept
    : word (info.word), pinned (info.connected), slot (info.slot), sessionId (info.sessionId), owner (processor)
{
}

DeviceSessionUse::~DeviceSessionUse()
{
    if (pinned)
        owner.unpinSession();
}
