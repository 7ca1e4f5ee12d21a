#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace win32
{

/** Device names are ASCII; any other character names no device here. */
std::optional<std::string> narrowDeviceName (LPCWSTR text);
std::wstring widen (const std::string& text);

} // namespace win32
