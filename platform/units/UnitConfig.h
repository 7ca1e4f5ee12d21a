#pragma once

#include "QTavoProtocol.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace units
{

/** What a unit answers to the latency request (vendor request 0x54). */
struct LatencyReply
{
    enum class Kind { value, stall, silence };

    Kind kind = Kind::value;
    std::uint16_t tenthsOfMs = 0;
    std::size_t length = 2;          // bytes the unit sends; anything but 2 is a malformed answer

    static LatencyReply of (std::uint16_t tenths)  { return { Kind::value, tenths, 2 }; }
    static LatencyReply stall()                    { return { Kind::stall, 0, 0 }; }
    static LatencyReply silence()                  { return { Kind::silence, 0, 0 }; }
};

/** The shape of interface 2. Every shape but wellFormed is a unit the driver has to cope with. */
enum class StreamInterfaceShape
{
    wellFormed,                 // setting 0 idle, setting 1 with the isochronous OUT endpoint 0x02
    twoStreamingEndpoints,      // setting 1 carries a second endpoint
    threeSettings,              // an extra alternate setting
    idleSettingWithEndpoint,    // setting 0 already has an endpoint
    notVendorClass,             // the interface claims a standard class
    streamingEndpointIsIn       // setting 1's one endpoint is isochronous IN 0x82
};

/** What a unit's sink keeps of its stream besides what the unit follows, its counts and the ticks
    it heard. */
enum class StreamRecord
{
    everyWord,   // every word, packet and decoded event, for tests that look at the stream itself
    ticksOnly    // a long-lived device host: its memory grows with the ticks heard, not with the stream
};

struct UnitConfig
{
    std::uint16_t vendorId = QTAVO_VENDOR_ID;
    std::uint16_t productId = QTAVO_PRODUCT_ID_METRAXA;
    std::uint16_t releaseNumber = 0x0100;                  // bcdDevice, the firmware version
    LatencyReply latency = LatencyReply::of (50);
    std::vector<std::uint8_t> labelAnswer { 0x20, 0, 0, 0 }; // "no label"
    StreamInterfaceShape streamInterface = StreamInterfaceShape::wellFormed;
    StreamRecord streamRecord = StreamRecord::everyWord;

    static UnitConfig metraxa()  { return {}; }
    static UnitConfig ostroII()  { UnitConfig config; config.productId = QTAVO_PRODUCT_ID_OSTRO_II; return config; }
    static UnitConfig kavel()    { UnitConfig config; config.productId = QTAVO_PRODUCT_ID_KAVEL; return config; }
};

/** The 4-byte answer that carries a label of one or two characters. */
inline std::vector<std::uint8_t> labelAnswerFor (std::string_view label)
{
    return { 0x10, 0, label.empty() ? std::uint8_t (0) : std::uint8_t (label[0]),
             label.size() < 2 ? std::uint8_t (0) : std::uint8_t (label[1]) };
}

} // namespace units
