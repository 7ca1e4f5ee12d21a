#pragma once

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
#include <winusb.h>

#include "DeviceInterfaces.h"
#include "DeviceLabel.h"
#include "QTavoProtocol.h"

#include <optional>
#include <string>
#include <vector>

/** The device link's steps, written against the Win32 calls only, as a plug-in makes them. */
namespace client
{

struct Interface
{
    std::wstring path;
    DEVINST devInst = 0;
    DEVINST parent = 0;     // 0 when none was found
};

std::vector<Interface> enumerate (const GUID& interfaceClass);

/** Read and write access, shared read and write, as the plug-in opens a unit. */
HANDLE openShared (const std::wstring& path);

/** IOCTL_MAP_SHARED_BLOCK; null (and GetLastError) when it fails. */
SharedSyncBlock* mapBlock (HANDLE handle);

struct Outcome
{
    bool ok = false;
    DWORD error = 0;            // GetLastError after a failure
    DWORD bytes = 0;
    std::vector<std::uint8_t> output;
};
Outcome control (HANDLE handle, DWORD code, std::vector<std::uint8_t> input, DWORD outputLength);

Outcome startStream (HANDLE handle, std::uint32_t framing = QTAVO_FRAMING_48K);

/** The WinUSB interface of a unit opened exclusively (read and write, no sharing). */
HANDLE openExclusive (const std::wstring& path);

std::string narrow (const std::wstring& text);

} // namespace client
