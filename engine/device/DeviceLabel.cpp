/*
 * Asks a unit for its short label over WinUSB and checks the reply. queryDeviceLabel finds the
 * vendor bulk interface under the same parent node, opens it and hands it to exchangeLabel, which
 * verifies the interface and both pipes before it sends the request and passes the reply to
 * decodeDeviceLabelAnswer. A failed step yields nullopt, which callers must keep apart from an
 * empty label: that one is a valid answer.
 */
#include "DeviceLabel.h"

#include <winusb.h>

#include "DeviceInterfaces.h"
#include "QTavoProtocol.h"

namespace
{
    constexpr std::uint8_t answerWithLabel = 0x10;
    constexpr std::uint8_t answerWithoutLabel = 0x20;
    constexpr std::uint8_t usbClassVendor = 0xFF;
    constexpr ULONG pipeTimeoutMs = 100;

    bool isLabelCharacter (std::uint8_t c)
    {
        return c != 0 && deviceLabelAlphabet.find (static_cast<char> (c)) != std::string_view::npos;
    }

    /** The exchange on an initialised interface: settings, pipes, policies, request, answer. */
    std::optional<DeviceLabel> exchangeLabel (WINUSB_INTERFACE_HANDLE usb)
    {
        USB_INTERFACE_DESCRIPTOR settings {};

        if (! WinUsb_QueryInterfaceSettings (usb, 0, &settings)
            || settings.bInterfaceNumber != QTAVO_LABEL_INTERFACE || settings.bInterfaceClass != usbClassVendor)
            return std::nullopt;

        bool foundIn = false, foundOut = false;

        // Both bulk endpoints must exist before anything is written; a pipe with the right id but
        // another transfer type does not count.
        for (UCHAR index = 0; index < settings.bNumEndpoints; ++index)
        {
            WINUSB_PIPE_INFORMATION pipe {};

            if (! WinUsb_QueryPipe (usb, 0, index, &pipe) || pipe.PipeType != UsbdPipeTypeBulk)
                continue;

            foundIn = foundIn || pipe.PipeId == QTAVO_LABEL_ENDPOINT_IN;
            foundOut = foundOut || pipe.PipeId == QTAVO_LABEL_ENDPOINT_OUT;
        }

        if (! foundIn || ! foundOut)
            return std::nullopt;

        // Without these limits a silent unit could block the synchronous transfers below
        // indefinitely.
        for (const UCHAR pipe : { UCHAR (QTAVO_LABEL_ENDPOINT_IN), UCHAR (QTAVO_LABEL_ENDPOINT_OUT) })
        {
            ULONG timeout = pipeTimeoutMs;

            if (! WinUsb_SetPipePolicy (usb, pipe, PIPE_TRANSFER_TIMEOUT, sizeof (timeout), &timeout))
                return std::nullopt;
        }

        UCHAR request[4] = { 0x72, 0x00, 0x00, 0x00 };   // "label?"
        ULONG written = 0;

        if (! WinUsb_WritePipe (usb, QTAVO_LABEL_ENDPOINT_OUT, request, sizeof (request), &written, nullptr)
            || written != sizeof (request))
            return std::nullopt;

        // Larger than a valid answer, so an overlong one shows up as a length other than 4 and the
        // decoder refuses it.
        UCHAR answer[64] = {};
        ULONG received = 0;

        if (! WinUsb_ReadPipe (usb, QTAVO_LABEL_ENDPOINT_IN, answer, sizeof (answer), &received, nullptr))
            return std::nullopt;

        return decodeDeviceLabelAnswer (answer, received);
    }
}

std::optional<DeviceLabel> decodeDeviceLabelAnswer (const std::uint8_t* answer, std::size_t length)
{
    if (answer == nullptr || length != 4 || answer[1] != 0)
        return std::nullopt;

    const auto first = answer[2];
    const auto second = static_cast<std::uint8_t> (answer[3] & 0x7F);   // bit 7 carries no character

    // No characters means an empty label under either status; 0x20 with characters falls through
    // and is refused.
    if ((answer[0] == answerWithLabel || answer[0] == answerWithoutLabel) && answer[2] == 0 && answer[3] == 0)
        return DeviceLabel {};

    if (answer[0] != answerWithLabel || ! isLabelCharacter (first) || (second != 0 && ! isLabelCharacter (second)))
        return std::nullopt;

    // The bytes 10 00 41 B2 become "A2": 0x41 is 'A', and 0xB2 without bit 7 is 0x32, '2'.
    DeviceLabel label (1, static_cast<char> (first));

    if (second != 0)
        label.push_back (static_cast<char> (second));

    return label;
}

std::optional<DeviceLabel> queryDeviceLabel (DEVINST parent)
{
    std::wstring path;

    for (auto& entry : enumerateDeviceInterfaces (GUID_DEVINTERFACE_VENDOR_BULK))
    {
        if (entry.parent == parent)
        {
            path = std::move (entry.path);
            break;
        }
    }

    if (path.empty())
        return std::nullopt;

    // WinUSB requires a handle opened for overlapped I/O, even though the transfers here are
    // synchronous.
    const HANDLE file = CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);

    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;

    std::optional<DeviceLabel> label;
    WINUSB_INTERFACE_HANDLE usb = nullptr;

    if (WinUsb_Initialize (file, &usb))
    {
        label = exchangeLabel (usb);
        // The WinUSB handle is built on the file handle, so it is released first.
        WinUsb_Free (usb);
    }

    CloseHandle (file);
    return label;
}
