/*
 * Converts device names between wide and narrow text one character at a time, refusing anything
 * outside printable ASCII when narrowing.
 */
#include "WideText.h"

namespace win32
{

std::optional<std::string> narrowDeviceName (LPCWSTR text)
{
    std::string narrow;
    for (; *text != 0; ++text)
    {
        if (*text < 0x20 || *text > 0x7E)
            return std::nullopt;
        narrow.push_back (static_cast<char> (*text));
    }
    return narrow;
}

std::wstring widen (const std::string& text)
{
    return std::wstring (text.begin(), text.end());
}

} // namespace win32
