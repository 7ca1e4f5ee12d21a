#include <initguid.h>   // this file defines the interface GUIDs the protocol header declares
#include "Win32Client.h"

#include <cstring>

namespace client
{

std::vector<Interface> enumerate (const GUID& interfaceClass)
{
    std::vector<Interface> found;
    const HDEVINFO set = SetupDiGetClassDevsW (&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return found;

    SP_DEVICE_INTERFACE_DATA data {};
    data.cbSize = sizeof (data);
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces (set, nullptr, &interfaceClass, index, &data); ++index)
    {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW (set, &data, nullptr, 0, &required, nullptr);
        if (required == 0)
            continue;
        std::vector<std::uint8_t> buffer (required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (buffer.data());
        detail->cbSize = 8;
        SP_DEVINFO_DATA node {};
        node.cbSize = 32;
        if (! SetupDiGetDeviceInterfaceDetailW (set, &data, detail, required, nullptr, &node))
            continue;
        DEVINST parent = 0;
        if (CM_Get_Parent (&parent, node.DevInst, 0) != CR_SUCCESS)
            parent = 0;
        found.push_back ({ detail->DevicePath, node.DevInst, parent });
    }
    SetupDiDestroyDeviceInfoList (set);
    return found;
}

HANDLE openShared (const std::wstring& path)
{
    return CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE openExclusive (const std::wstring& path)
{
    return CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

Outcome control (HANDLE handle, DWORD code, std::vector<std::uint8_t> input, DWORD outputLength)
{
    Outcome outcome;
    outcome.output.assign (outputLength, 0);
    outcome.ok = DeviceIoControl (handle, code, input.empty() ? nullptr : input.data(), static_cast<DWORD> (input.size()),
                                  outputLength == 0 ? nullptr : outcome.output.data(), outputLength, &outcome.bytes, nullptr) != FALSE;
    outcome.error = outcome.ok ? 0 : GetLastError();
    return outcome;
}

SharedSyncBlock* mapBlock (HANDLE handle)
{
    const auto mapped = control (handle, IOCTL_MAP_SHARED_BLOCK, {}, 8);
    if (! mapped.ok || mapped.bytes != 8)
        return nullptr;
    SharedSyncBlock* block = nullptr;
    std::memcpy (&block, mapped.output.data(), sizeof (block));
    return block;
}

Outcome startStream (HANDLE handle, std::uint32_t framing)
{
    std::vector<std::uint8_t> input (4);
    std::memcpy (input.data(), &framing, 4);
    return control (handle, IOCTL_START_STREAM, input, 4);
}

LabelResult queryLabel (DEVINST parent)
{
    std::optional<std::wstring> path;
    for (const auto& each : enumerate (GUID_DEVINTERFACE_VENDOR_BULK))
        if (each.parent == parent)
        {
            path = each.path;
            break;
        }
    if (! path)
        return { std::nullopt, ERROR_FILE_NOT_FOUND };

    const HANDLE file = openExclusive (*path);
    if (file == INVALID_HANDLE_VALUE)
        return { std::nullopt, GetLastError() };
    LabelResult result;
    WINUSB_INTERFACE_HANDLE usb = nullptr;
    USB_INTERFACE_DESCRIPTOR descriptor {};
    WINUSB_PIPE_INFORMATION pipe {};
    ULONG timeout = 100;
    UCHAR request[4] = { 0x72, 0, 0, 0 };
    UCHAR answer[64] = {};
    ULONG moved = 0;
    const auto failed = [&result] { result.error = GetLastError(); };

    if (! WinUsb_Initialize (file, &usb))
        failed();
    else
    {
        if (! WinUsb_QueryInterfaceSettings (usb, 0, &descriptor) || descriptor.bInterfaceNumber != 3 || descriptor.bInterfaceClass != 0xFF)
            failed();
        else
        {
            bool in = false, out = false;
            for (UCHAR i = 0; i < descriptor.bNumEndpoints; ++i)
                if (WinUsb_QueryPipe (usb, 0, i, &pipe) && pipe.PipeType == UsbdPipeTypeBulk)
                {
                    in = in || pipe.PipeId == 0x83;
                    out = out || pipe.PipeId == 0x03;
                }
            if (! in || ! out || ! WinUsb_SetPipePolicy (usb, 0x83, PIPE_TRANSFER_TIMEOUT, sizeof (timeout), &timeout)
                || ! WinUsb_SetPipePolicy (usb, 0x03, PIPE_TRANSFER_TIMEOUT, sizeof (timeout), &timeout)
                || ! WinUsb_WritePipe (usb, 0x03, request, 4, &moved, nullptr) || moved != 4
                || ! WinUsb_ReadPipe (usb, 0x83, answer, sizeof (answer), &moved, nullptr))
                failed();
            else if (moved == 4 && answer[1] == 0)
            {
                std::string label;
                if (answer[0] == 0x10 && answer[2] != 0)
                {
                    label.push_back (static_cast<char> (answer[2]));
                    if ((answer[3] & 0x7F) != 0)
                        label.push_back (static_cast<char> (answer[3] & 0x7F));
                }
                result.label = label;
            }
        }
        WinUsb_Free (usb);
    }
    CloseHandle (file);
    return result;
}

std::string narrow (const std::wstring& text)
{
    return std::string (text.begin(), text.end());
}

} // namespace client
