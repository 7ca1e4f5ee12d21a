#pragma once

#include "DeviceBehavior.h"
#include "StreamSink.h"
#include "UnitConfig.h"

#include <mutex>

namespace units
{

/** A model of one of the maker's units as the bus sees it: interface 2 (the sync stream, bound to
    the driver) and interface 3 (the label exchange, bound to WinUSB), the latency request and the
    isochronous sink. Answers can be changed while the unit is attached. */
class Unit final : public usb::DeviceBehavior
{
public:
    explicit Unit (UnitConfig config);

    void setLatencyReply (LatencyReply reply);
    void setLabelAnswer (std::vector<std::uint8_t> answer);

    const StreamSink& sink() const noexcept      { return streamSink; }
    /** bAlternateSetting of interface 2 as the unit last saw it selected. */
    std::uint8_t streamSetting() const;
    /** How long after a word reaches the unit its sound comes, by the unit's own account: the
        latency it answers with, 0 when it answers none. */
    double soundDelayMs() const;
    /** Latency requests that reached the unit, answered or not. */
    int latencyRequestsSeen() const;

    const usb::DeviceDescription& description() const override { return descriptors; }
    usb::ControlReply control (const USB_SETUP_PACKET& setup, std::span<const std::uint8_t> dataOut) override;
    void isochOut (std::uint8_t endpoint, std::uint32_t frame, std::span<const std::uint8_t> packet) override;
    void isochMissed (std::uint8_t endpoint, std::span<const std::uint8_t> packet) override;
    void bulkOut (std::uint8_t endpoint, std::span<const std::uint8_t> data) override;
    std::optional<std::vector<std::uint8_t>> bulkIn (std::uint8_t endpoint, std::size_t maxLength) override;
    void alternateSettingSelected (std::uint8_t interfaceNumber, std::uint8_t alternateSetting) override;

private:
    static usb::DeviceDescription describe (const UnitConfig& config);

    const usb::DeviceDescription descriptors;
    mutable std::mutex mutex;
    LatencyReply latency;
    std::vector<std::uint8_t> labelAnswer;
    bool labelRequested = false;
    int latencyRequests = 0;
    std::uint8_t activeStreamSetting = 0;
    StreamSink streamSink;
};

} // namespace units
