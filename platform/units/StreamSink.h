#pragma once

#include "SyncStreamDecoder.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace units
{

/** The unit's isochronous OUT sink: records every word with the frame and the packet position it
    arrived in, and feeds the words, one per slot, to the decoder of what the unit follows. */
class StreamSink
{
public:
    struct Word
    {
        std::uint32_t frame = 0;
        std::uint16_t position = 0;     // index of the word inside its packet
        std::uint16_t value = 0;
    };

    struct Packet
    {
        std::uint32_t frame = 0;
        std::uint16_t words = 0;
    };

    void receive (std::uint32_t frame, std::span<const std::uint8_t> packet);

    std::vector<Word> words() const;
    std::vector<Packet> packets() const;
    SyncStreamDecoder::UnitState followed() const;
    std::vector<SyncStreamDecoder::Event> events() const;

private:
    mutable std::mutex mutex;
    std::vector<Word> received;
    std::vector<Packet> packetLog;
    SyncStreamDecoder decoder;
};

} // namespace units
