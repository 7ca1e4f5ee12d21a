#include "StreamSink.h"

namespace units
{

void StreamSink::receive (std::uint32_t frame, std::span<const std::uint8_t> packet)
{
    std::lock_guard lock (mutex);
    const auto count = static_cast<std::uint16_t> (packet.size() / 2);
    packetLog.push_back ({ frame, count });

    for (std::uint16_t position = 0; position < count; ++position)
    {
        const auto value = static_cast<std::uint16_t> (packet[2u * position] | (packet[2u * position + 1] << 8));
        received.push_back ({ frame, position, value });
        decoder.push (value);
    }
}

std::vector<StreamSink::Word> StreamSink::words() const
{
    std::lock_guard lock (mutex);
    return received;
}

std::vector<StreamSink::Packet> StreamSink::packets() const
{
    std::lock_guard lock (mutex);
    return packetLog;
}

SyncStreamDecoder::UnitState StreamSink::followed() const
{
    std::lock_guard lock (mutex);
    return decoder.state();
}

std::vector<SyncStreamDecoder::Event> StreamSink::events() const
{
    std::lock_guard lock (mutex);
    return decoder.events();
}

} // namespace units
