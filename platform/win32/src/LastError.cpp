#include "LastError.h"

#include <sched.h>

#include <chrono>
#include <thread>

namespace win32
{

namespace
{
    thread_local DWORD lastError = ERROR_SUCCESS;

    struct StatusError { std::uint32_t status; DWORD error; };

    // The statuses that reach a client here, with the errors Windows turns them into.
    constexpr StatusError statusErrors[] {
        { 0x80000011, ERROR_BUSY },                         // device busy
        { 0xC0000022, ERROR_ACCESS_DENIED },
        { 0xC00000BB, ERROR_NOT_SUPPORTED },
        { 0xC0000010, ERROR_INVALID_FUNCTION },             // invalid device request
        { 0xC0000002, ERROR_INVALID_FUNCTION },             // not implemented
        { 0xC0000001, ERROR_GEN_FAILURE },                  // unsuccessful
        { 0xC0000008, ERROR_INVALID_HANDLE },
        { 0xC0000005, ERROR_NOACCESS },                     // access violation
        { 0xC000000D, ERROR_INVALID_PARAMETER },
        { 0xC000000E, ERROR_FILE_NOT_FOUND },               // no such device
        { 0xC0000034, ERROR_FILE_NOT_FOUND },               // object name not found
        { 0xC0000043, ERROR_SHARING_VIOLATION },
        { 0xC0000023, ERROR_INSUFFICIENT_BUFFER },          // buffer too small
        { 0xC000009A, ERROR_NO_SYSTEM_RESOURCES },
        { 0xC000009C, ERROR_CRC },                          // device data error
        { 0xC000009D, ERROR_DEVICE_NOT_CONNECTED },
        { 0xC00000A3, ERROR_NOT_READY },
        { 0xC00000B5, ERROR_SEM_TIMEOUT },                  // I/O time-out
        { 0xC0000120, ERROR_OPERATION_ABORTED },            // cancelled
        { 0xC0000128, ERROR_FILE_INVALID },                 // file closed
        { 0xC0000184, ERROR_INVALID_DEVICE_STATE },
        { 0xC0000182, ERROR_GEN_FAILURE },                  // device configuration error
        { 0xC0000238, ERROR_ADDRESS_ALREADY_ASSOCIATED },
        { 0xC0000056, ERROR_ACCESS_DENIED },                // delete pending
        { 0x8000001A, ERROR_NO_MORE_ITEMS },
    };
}

DWORD errorForStatus (std::int32_t status)
{
    for (const auto& each : statusErrors)
        if (each.status == static_cast<std::uint32_t> (status))
            return each.error;
    return status >= 0 ? ERROR_SUCCESS : ERROR_MR_MID_NOT_FOUND;
}

} // namespace win32

extern "C" {

DWORD WINAPI GetLastError (void)                 { return win32::lastError; }
void WINAPI SetLastError (DWORD dwErrCode)        { win32::lastError = dwErrCode; }

void WINAPI Sleep (DWORD dwMilliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (dwMilliseconds));
}

BOOL WINAPI SwitchToThread (void)
{
    return sched_yield() == 0 ? TRUE : FALSE;
}

} // extern "C"
