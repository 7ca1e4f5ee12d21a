/*
 * Models a USB unit as seen from the bus: it describes its interfaces, answers a latency request
 * on the control pipe, hands stream packets to a StreamSink and answers label requests over two
 * bulk endpoints. The descriptors are built once from the configuration, while the latency reply
 * and label answer can be replaced later. Those answers, the request count and the selected stream
 * setting share one mutex; stream packets go past it, since the sink has its own lock. A bulk read
 * yields a label only after a bulk write has asked for it.
 */
#include "Unit.h"

namespace units
{

namespace
{
    constexpr std::uint8_t vendorClass = 0xFF;
    constexpr std::uint8_t labelRequestCode = 0x72;
    // In bytes, at two per stream word.
    constexpr std::uint16_t streamEndpointMaxPacket = 2 * QTAVO_PACKET_MAX_WORDS;
    constexpr std::uint16_t labelEndpointMaxPacket = 64;

    usb::AlternateSetting setting (std::uint8_t number, std::uint8_t alternate, std::vector<usb::Endpoint> endpoints = {})
    {
        return { number, alternate, vendorClass, 0, 0, std::move (endpoints) };
    }

    // Starts from the well-formed pair, an idle setting without endpoints at index 0 and a
    // streaming one with a single isochronous OUT endpoint at index 1, then changes what the
    // requested shape calls for.
    usb::Interface streamInterface (StreamInterfaceShape shape)
    {
        const usb::Endpoint isochOut { QTAVO_STREAM_ENDPOINT, usb::TransferType::isochronous, streamEndpointMaxPacket, 1 };
        usb::Interface iface { QTAVO_STREAM_INTERFACE,
                               { setting (QTAVO_STREAM_INTERFACE, QTAVO_STREAM_ALT_IDLE),
                                 setting (QTAVO_STREAM_INTERFACE, QTAVO_STREAM_ALT_STREAMING, { isochOut }) } };
        // This reference is good only until the settings vector grows, so the threeSettings case,
        // which appends to it, must not use it afterwards.
        auto& streaming = iface.settings[1];

        switch (shape)
        {
            case StreamInterfaceShape::wellFormed:
                break;
            case StreamInterfaceShape::twoStreamingEndpoints:
                // Bit 7 of a USB endpoint address marks the IN direction, so 0x81 is IN endpoint
                // 1.
                streaming.endpoints.push_back ({ 0x81, usb::TransferType::interrupt, 8, 1 });
                break;
            case StreamInterfaceShape::threeSettings:
                iface.settings.push_back (setting (QTAVO_STREAM_INTERFACE, 2, { isochOut }));
                break;
            case StreamInterfaceShape::idleSettingWithEndpoint:
                iface.settings[0].endpoints.push_back (isochOut);
                break;
            case StreamInterfaceShape::notVendorClass:
                for (auto& each : iface.settings)
                    each.interfaceClass = 0x01;
                break;
            case StreamInterfaceShape::streamingEndpointIsIn:
                // Only the address changes, to IN endpoint 2; the type and packet size stay those
                // of the isochronous endpoint.
                streaming.endpoints[0].address = 0x82;
                break;
        }
        return iface;
    }
}

// The configuration is taken by value so that the label answer can be moved out of it. describe
// does not read that member, so the move cannot disturb the descriptors.
Unit::Unit (UnitConfig config)
    : descriptors (describe (config)),
      latency (config.latency),
      labelAnswer (std::move (config.labelAnswer)),
      streamSink (config.streamRecord)
{
}

usb::DeviceDescription Unit::describe (const UnitConfig& config)
{
    usb::DeviceDescription description;
    description.vendorId = config.vendorId;
    description.productId = config.productId;
    description.releaseNumber = config.releaseNumber;
    description.interfaces = {
        // Interfaces 0 and 1 belong to the unit's other functions, which this system does not use.
        { 0, { setting (0, 0) } },
        { 1, { setting (1, 0) } },
        streamInterface (config.streamInterface),
        { QTAVO_LABEL_INTERFACE,
          { setting (QTAVO_LABEL_INTERFACE, 0,
                     { { QTAVO_LABEL_ENDPOINT_OUT, usb::TransferType::bulk, labelEndpointMaxPacket, 0 },
                       { QTAVO_LABEL_ENDPOINT_IN, usb::TransferType::bulk, labelEndpointMaxPacket, 0 } }) } }
    };
    return description;
}

void Unit::setLatencyReply (LatencyReply reply)
{
    std::lock_guard lock (mutex);
    latency = reply;
}

void Unit::setLabelAnswer (std::vector<std::uint8_t> answer)
{
    std::lock_guard lock (mutex);
    labelAnswer = std::move (answer);
}

std::uint8_t Unit::streamSetting() const
{
    std::lock_guard lock (mutex);
    return activeStreamSetting;
}

double Unit::soundDelayMs() const
{
    std::lock_guard lock (mutex);
    // 53 tenths give 5.3 ms; a unit set to stall or stay silent counts as having no delay.
    return latency.kind == LatencyReply::Kind::value ? latency.tenthsOfMs / 10.0 : 0.0;
}

int Unit::latencyRequestsSeen() const
{
    std::lock_guard lock (mutex);
    return latencyRequests;
}

usb::ControlReply Unit::control (const USB_SETUP_PACKET& setup, std::span<const std::uint8_t>)
{
    const bool isLatencyRequest = setup.bmRequestType == QTAVO_LATENCY_REQUEST_TYPE
                                  && setup.bRequest == QTAVO_LATENCY_REQUEST
                                  && setup.wValue == QTAVO_LATENCY_REQUEST_VALUE
                                  && setup.wIndex == QTAVO_LATENCY_REQUEST_INDEX;
    // All four setup fields must match. Other requests are stalled here without being counted.
    if (! isLatencyRequest)
        return usb::ControlReply::stall();

    std::lock_guard lock (mutex);
    // Counted before the reply is chosen, so requests answered with a stall or silence count too.
    ++latencyRequests;
    switch (latency.kind)
    {
        case LatencyReply::Kind::stall:   return usb::ControlReply::stall();
        case LatencyReply::Kind::silence: return usb::ControlReply::silence();
        case LatencyReply::Kind::value:   break;
    }

    // The configured length sets the reply's size, with the value low byte first and zeros after
    // it. 300 tenths (0x012C) in 4 bytes give 2C 01 00 00; a length of 1 carries only 2C, and 0
    // gives an empty reply.
    std::vector<std::uint8_t> bytes (latency.length, 0);
    for (std::size_t i = 0; i < bytes.size() && i < 2; ++i)
        bytes[i] = static_cast<std::uint8_t> (latency.tenthsOfMs >> (8 * i));
    return usb::ControlReply::withData (std::move (bytes));
}

void Unit::isochOut (std::uint8_t endpoint, std::uint32_t frame, std::span<const std::uint8_t> packet)
{
    if (endpoint == QTAVO_STREAM_ENDPOINT)
        streamSink.receive (frame, packet);
}

void Unit::isochMissed (std::uint8_t endpoint, std::span<const std::uint8_t> packet)
{
    if (endpoint == QTAVO_STREAM_ENDPOINT)
        streamSink.miss (packet);
}

void Unit::bulkOut (std::uint8_t endpoint, std::span<const std::uint8_t> data)
{
    // A request is exactly four bytes, the code and three zeros; other transfers are accepted
    // without effect.
    const bool isLabelRequest = endpoint == QTAVO_LABEL_ENDPOINT_OUT && data.size() == 4 && data[0] == labelRequestCode
                                && data[1] == 0 && data[2] == 0 && data[3] == 0;
    std::lock_guard lock (mutex);
    // The old value is kept in the expression so that an unrelated transfer does not cancel a
    // waiting request. Two requests before a read still earn one answer.
    labelRequested = labelRequested || isLabelRequest;
}

std::optional<std::vector<std::uint8_t>> Unit::bulkIn (std::uint8_t endpoint, std::size_t)
{
    std::lock_guard lock (mutex);
    if (endpoint != QTAVO_LABEL_ENDPOINT_IN || ! labelRequested)
        return std::nullopt;
    // One request pays for one read. The answer is copied out, so it remains for the next request.
    labelRequested = false;
    return labelAnswer;
}

void Unit::alternateSettingSelected (std::uint8_t interfaceNumber, std::uint8_t alternateSetting)
{
    std::lock_guard lock (mutex);
    // Selections on the other interfaces are not remembered.
    if (interfaceNumber == QTAVO_STREAM_INTERFACE)
        activeStreamSetting = alternateSetting;
}

} // namespace units
