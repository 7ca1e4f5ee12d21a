/*
 * Finds device interfaces, opens them by path and sends them control requests through plain Win32
 * calls. A handle from openShared goes to mapBlock or startStream, which both build on control and
 * its synchronous DeviceIoControl call. Callers own the returned handles.
 */
#include "Win32Client.h"

#include <cstring>

namespace client
{

std::vector<Interface> enumerate (const GUID& interfaceClass)
{
    std::vector<Interface> found;

    forEachDeviceInterface (interfaceClass, [&found] (const WCHAR* path, DEVINST node)
    {
        found.push_back ({ path, node, parentDeviceNode (node) });
    });
    return found;
}

HANDLE openShared (const std::wstring& path)
{
    return CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE openExclusive (const std::wstring& path)
{
    // WinUSB needs a handle opened for overlapped I/O; share mode 0 makes the open fail while
    // another handle is open.
    return CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

Outcome control (HANDLE handle, DWORD code, std::vector<std::uint8_t> input, DWORD outputLength)
{
    Outcome outcome;
    // The buffer keeps its full requested length, zero-filled; bytes tells how much the driver
    // returned.
    outcome.output.assign (outputLength, 0);
    outcome.ok = DeviceIoControl (handle, code, input.empty() ? nullptr : input.data(), static_cast<DWORD> (input.size()),
                                  outputLength == 0 ? nullptr : outcome.output.data(), outputLength, &outcome.bytes, nullptr) != FALSE;
    // Read at once, before another API call can overwrite the thread's error.
    outcome.error = outcome.ok ? 0 : GetLastError();
    return outcome;
}

SharedSyncBlock* mapBlock (HANDLE handle)
{
    const auto mapped = control (handle, IOCTL_MAP_SHARED_BLOCK, {}, 8);
    // The reply is the block's address itself, so a short one is rejected.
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

std::string narrow (const std::wstring& text)
{
    // Converts no encoding: each wide character becomes one char, which preserves ASCII only.
    return std::string (text.begin(), text.end());
}

} // namespace client
