// WinUSB on an interface opened with CreateFileW: its settings and pipes come from the device host,
// pipe policies are kept here, transfers run synchronously in the host with the pipe's time-out.

#include "File.h"
#include "LastError.h"

#include <winusb.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
    // What a WinUSB interface handle names. The file and the settings are fixed at construction
    // and read without a lock; the mutex guards only the time-outs, which policy calls and
    // transfers on different threads share.
    class WinUsbInterface final : public win32::Object
    {
    public:
        WinUsbInterface (std::shared_ptr<win32::File> opened, devlink::InterfaceSettings idle)
            : file (std::move (opened)), activeSetting (std::move (idle)) {}

        // A shared reference, so the File object lives at least as long as this interface, even
        // once its own handle has left the table.
        const std::shared_ptr<win32::File> file;
        const devlink::InterfaceSettings activeSetting;     // alternate setting 0, active after the open

        std::mutex mutex;
        std::map<UCHAR, ULONG> timeoutsMs;                  // PIPE_TRANSFER_TIMEOUT per pipe; 0 = none

        // Matches the full endpoint address including the direction bit, so 0x01 and 0x81 are
        // different pipes. The pointer refers into activeSetting and is valid only while this
        // object lives; null means no such pipe.
        const devlink::EndpointInfo* pipe (UCHAR pipeId) const
        {
            const auto found = std::find_if (activeSetting.endpoints.begin(), activeSetting.endpoints.end(),
                                             [pipeId] (const auto& endpoint) { return endpoint.address == pipeId; });
            return found == activeSetting.endpoints.end() ? nullptr : &*found;
        }
    };

    // Asks the host for one alternate setting. A missing answer becomes
    // ERROR_DEVICE_NOT_CONNECTED, while a failure status goes through errorForStatus(). error is
    // written only when nothing is returned.
    std::optional<devlink::InterfaceSettings> querySettings (win32::File& file, UCHAR alternateSetting, DWORD& error)
    {
        const auto answer = file.call (devlink::QueryInterfaceSettings { alternateSetting });
        if (! answer)
        {
            error = ERROR_DEVICE_NOT_CONNECTED;
            return std::nullopt;
        }
        const auto* settings = answer->status >= 0 ? std::get_if<devlink::InterfaceSettings> (&answer->result) : nullptr;
        if (settings == nullptr)
        {
            error = win32::errorForStatus (answer->status);
            return std::nullopt;
        }
        return *settings;
    }

    // The common path of WinUsb_ReadPipe and WinUsb_WritePipe: checks the arguments, sends one
    // request through the file and blocks until the host answers. Overlapped calls are refused,
    // since nothing here would complete them later.
    BOOL transfer (WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, PUCHAR buffer, ULONG length, PULONG transferred,
                   LPOVERLAPPED overlapped, bool isRead)
    {
        const auto usb = win32::ObjectTable::find<WinUsbInterface> (handle);
        if (usb == nullptr)
            return win32::fail (ERROR_INVALID_HANDLE);
        if (overlapped != nullptr)
            return win32::fail (ERROR_NOT_SUPPORTED);
        // A null buffer is accepted only with length 0, and the length limit applies to reads and
        // writes alike.
        if ((buffer == nullptr && length != 0) || length > devlink::maxIoBytes)
            return win32::fail (ERROR_INVALID_PARAMETER);
        const auto* endpoint = usb->pipe (pipeId);
        // Bit 7 of a USB endpoint address marks the device-to-host direction. Pipe 0x81 can
        // therefore only be read; a read on 0x02 yields false against true and is rejected.
        if (endpoint == nullptr || ((pipeId & 0x80) != 0) != isRead)
            return win32::fail (ERROR_INVALID_PARAMETER);
        // From here on a failed transfer reports zero bytes; the argument errors above leave the
        // caller's count untouched.
        if (transferred != nullptr)
            *transferred = 0;

        ULONG timeoutMs;
        {
            std::lock_guard lock (usb->mutex);
            // The lookup inserts 0, no time-out, for a pipe whose policy was never set, so even
            // this read changes the map and needs the lock. The lock ends before the blocking
            // call, so other pipes and policy changes need not wait; a new time-out applies from
            // the next transfer.
            timeoutMs = usb->timeoutsMs[pipeId];
        }
        // A read sends the wanted length and no data; a write sends length 0 and lets the data
        // carry its own size.
        devlink::PipeTransfer request { pipeId, timeoutMs, isRead ? length : 0, {} };
        if (! isRead)
            request.data.assign (buffer, buffer + length);

        const auto answer = usb->file->call (request);
        if (! answer)
            return win32::fail (ERROR_DEVICE_NOT_CONNECTED);
        if (answer->status < 0)
            return win32::fail (win32::errorForStatus (answer->status));

        // Clamped in 64 bits before the cast, so a write never reports more than was asked: a
        // count of 70 for a length of 64 becomes 64.
        ULONG moved = static_cast<ULONG> (std::min<std::uint64_t> (answer->information, length));
        if (isRead)
        {
            const auto* data = std::get_if<std::vector<std::uint8_t>> (&answer->result);
            // For a read, the bytes that actually came replace the host's count. 13 bytes into a
            // 64-byte buffer report 13, a short read that still succeeds; an answer without data
            // reports 0.
            moved = data == nullptr ? 0 : static_cast<ULONG> (std::min<std::size_t> (data->size(), length));
            // With nothing to copy the buffer may be null, which memcpy must not be given.
            if (moved > 0)
                std::memcpy (buffer, data->data(), moved);
        }
        if (transferred != nullptr)
            *transferred = moved;
        SetLastError (ERROR_SUCCESS);
        return TRUE;
    }
}

using win32::fail;

extern "C" {

BOOL WINAPI WinUsb_Initialize (HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle)
{
    if (InterfaceHandle == nullptr)
        return fail (ERROR_INVALID_PARAMETER);
    *InterfaceHandle = nullptr;
    // The caller's handle has been cleared by now, so each failure from here on leaves it null.
    auto file = win32::ObjectTable::find<win32::File> (DeviceHandle);
    if (file == nullptr)
        return fail (ERROR_INVALID_HANDLE);

    // Only a function bound to WinUSB answers; the driver's interface does not.
    DWORD error = ERROR_SUCCESS;
    // Alternate setting 0 is fetched once and kept in the new object, where it later decides which
    // pipes transfers and policies accept.
    auto idle = querySettings (*file, 0, error);
    if (! idle)
        return fail (error);

    *InterfaceHandle = win32::ObjectTable::insert (std::make_shared<WinUsbInterface> (std::move (file), std::move (*idle)));
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WinUsb_Free (WINUSB_INTERFACE_HANDLE InterfaceHandle)
{
    // Only the handle goes here. A transfer running on another thread holds its own reference and
    // can finish.
    if (win32::ObjectTable::remove<WinUsbInterface> (InterfaceHandle) == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WinUsb_QueryInterfaceSettings (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber,
                                           PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor)
{
    const auto usb = win32::ObjectTable::find<WinUsbInterface> (InterfaceHandle);
    if (usb == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    if (UsbAltInterfaceDescriptor == nullptr)
        return fail (ERROR_INVALID_PARAMETER);

    DWORD error = ERROR_SUCCESS;
    // Goes to the host on each call, even for setting 0, so it fails once the host no longer
    // answers.
    const auto settings = querySettings (*usb->file, AlternateInterfaceNumber, error);
    if (! settings)
        return fail (error);
    *UsbAltInterfaceDescriptor = { 9, 4, settings->interfaceNumber, settings->alternateSetting,
                                   static_cast<UCHAR> (settings->endpoints.size()), settings->interfaceClass,
                                   settings->interfaceSubClass, settings->interfaceProtocol, 0 };
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WinUsb_QueryPipe (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, UCHAR PipeIndex,
                              PWINUSB_PIPE_INFORMATION PipeInformation)
{
    const auto usb = win32::ObjectTable::find<WinUsbInterface> (InterfaceHandle);
    if (usb == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    if (PipeInformation == nullptr)
        return fail (ERROR_INVALID_PARAMETER);

    DWORD error = ERROR_SUCCESS;
    // Setting 0 comes from the copy taken at initialization and needs no host; other settings are
    // queried, and only that branch can set error.
    const auto settings = AlternateInterfaceNumber == 0 ? std::optional (usb->activeSetting)
                                                        : querySettings (*usb->file, AlternateInterfaceNumber, error);
    if (! settings)
        return fail (error);
    // PipeIndex is a position in the endpoint list, not an address. With two endpoints, 0 and 1
    // are valid and 2 ends the enumeration.
    if (PipeIndex >= settings->endpoints.size())
        return fail (ERROR_NO_MORE_ITEMS);

    const auto& endpoint = settings->endpoints[PipeIndex];
    *PipeInformation = { static_cast<USBD_PIPE_TYPE> (endpoint.type), endpoint.address, endpoint.maxPacketSize, endpoint.interval };
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

// Only the time-out is stored, for transfer() to pick up. The accepted one-byte policies are
// checked for type and length and then dropped, so setting them succeeds without effect. The pipe
// must belong to alternate setting 0.
BOOL WINAPI WinUsb_SetPipePolicy (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, ULONG ValueLength, PVOID Value)
{
    const auto usb = win32::ObjectTable::find<WinUsbInterface> (InterfaceHandle);
    if (usb == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    if (usb->pipe (PipeID) == nullptr || Value == nullptr)
        return fail (ERROR_INVALID_PARAMETER);

    if (PolicyType == PIPE_TRANSFER_TIMEOUT)
    {
        if (ValueLength != sizeof (ULONG))
            return fail (ERROR_INVALID_PARAMETER);
        ULONG timeout;
        // Copied bytewise because the caller's pointer need not be aligned for a ULONG.
        std::memcpy (&timeout, Value, sizeof (timeout));
        std::lock_guard lock (usb->mutex);
        usb->timeoutsMs[PipeID] = timeout;
    }
    // The one-byte switches change nothing for the transfers made here.
    else if (PolicyType < SHORT_PACKET_TERMINATE || PolicyType > RESET_PIPE_ON_RESUME || PolicyType == MAXIMUM_TRANSFER_SIZE
             || ValueLength != sizeof (UCHAR))
        return fail (ERROR_INVALID_PARAMETER);

    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WinUsb_WritePipe (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength,
                              PULONG LengthTransferred, LPOVERLAPPED Overlapped)
{
    return transfer (InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped, false);
}

BOOL WINAPI WinUsb_ReadPipe (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength,
                             PULONG LengthTransferred, LPOVERLAPPED Overlapped)
{
    // The last argument selects the direction, so PipeID must have bit 7 set here and clear in
    // WinUsb_WritePipe.
    return transfer (InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped, true);
}

} // extern "C"
