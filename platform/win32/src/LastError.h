#pragma once

#include <windows.h>

#include <cstdint>

namespace win32
{

/** Sets the calling thread's last error and returns the failure value the call reports. */
template <typename Result>
Result fail (DWORD error, Result result)
{
    SetLastError (error);
    return result;
}

inline BOOL fail (DWORD error) { return fail (error, BOOL (FALSE)); }

/** The Win32 error that the I/O manager reports for a kernel status. */
DWORD errorForStatus (std::int32_t status);

} // namespace win32
