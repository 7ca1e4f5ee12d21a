#pragma once

#include "usbdstatus.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace usb
{

/** How a transfer ended. requestStatus is set only where a fault injected the kernel status the
    request completes with; otherwise the kernel side derives it from status. */
struct TransferResult
{
    USBD_STATUS status = USBD_STATUS_SUCCESS;
    std::optional<std::int32_t> requestStatus;
    std::size_t bytesTransferred = 0;
    std::vector<USBD_STATUS> packetStatus;      // isochronous: one per packet
    std::uint32_t errorCount = 0;               // isochronous: packets that failed
};

using Completion = std::function<void (const TransferResult&)>;
using TransferId = std::uint64_t;

/** A failure injected into the next transfer on an endpoint (0 = the default control endpoint).
    For isochronous transfers packetStatus goes into every packet and the data is not delivered. */
struct TransferFault
{
    USBD_STATUS status = USBD_STATUS_SUCCESS;
    std::optional<std::int32_t> requestStatus;
    USBD_STATUS packetStatus = USBD_STATUS_SUCCESS;
};

} // namespace usb
