// CreateFileW, DeviceIoControl and CloseHandle on device interfaces served by the device host.

#include "File.h"
#include "LastError.h"
#include "WideText.h"

#include <cstring>

namespace
{
    /** The specific rights the driver sees for the generic ones a caller asks for. */
    DWORD specificAccess (DWORD desired)
    {
        // Rights other than these two are dropped. GENERIC_READ with GENERIC_WRITE gives 3, as
        // does GENERIC_ALL alone, and a request for neither kind gives 0.
        DWORD access = desired & (FILE_READ_DATA | FILE_WRITE_DATA);
        if (desired & (GENERIC_READ | GENERIC_ALL))
            access |= FILE_READ_DATA;
        if (desired & (GENERIC_WRITE | GENERIC_ALL))
            access |= FILE_WRITE_DATA;
        return access;
    }

    bool isDevicePath (const std::string& path)
    {
        // Both prefixes are four characters long once the escapes are resolved, and the size check
        // demands at least one character after them.
        return path.size() > 4 && (path.compare (0, 4, "\\\\?\\") == 0 || path.compare (0, 4, "\\\\.\\") == 0);
    }
}

using win32::fail;

extern "C" {

HANDLE WINAPI CreateFileW (LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                           DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    if (lpFileName == nullptr || hTemplateFile != nullptr)
        return fail (ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    // Only existing devices can be opened on this machine.
    if (dwCreationDisposition != OPEN_EXISTING)
        return fail (ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);

    // A name that cannot be narrowed is treated like one that does not exist.
    const auto path = win32::narrowDeviceName (lpFileName);
    if (! path || ! isDevicePath (*path))
        return fail (ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);

    // Each open gets its own connection, since the host ties the driver's file to it. On a failure
    // below, the link goes out of scope instead of reaching a File.
    auto link = win32::HostLink::connect();
    if (! link)
        return fail (ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    const auto answer = link->call (devlink::OpenInterface { *path, specificAccess (dwDesiredAccess), dwShareMode });
    if (! answer)
        return fail (ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (answer->status < 0)
        return fail (win32::errorForStatus (answer->status), INVALID_HANDLE_VALUE);

    SetLastError (ERROR_SUCCESS);
    return win32::ObjectTable::insert (std::make_shared<win32::File> (std::move (*link), dwFlagsAndAttributes));
}

BOOL WINAPI DeviceIoControl (HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                             DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    // This shared reference keeps the File alive if another thread closes the handle during the
    // request.
    const auto file = win32::ObjectTable::find<win32::File> (hDevice);
    if (file == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    // Requests complete before the call returns here; an overlapped request has nowhere to go.
    if (lpOverlapped != nullptr && file->overlapped())
        return fail (ERROR_NOT_SUPPORTED);
    // An OVERLAPPED that gets this far belongs to a handle opened without the flag; all it does is
    // allow lpBytesReturned to be null.
    if (lpBytesReturned == nullptr && lpOverlapped == nullptr)
        return fail (ERROR_INVALID_PARAMETER);
    if ((lpInBuffer == nullptr && nInBufferSize != 0) || (lpOutBuffer == nullptr && nOutBufferSize != 0))
        return fail (ERROR_NOACCESS);
    // Checked before the input is copied, so the limit also bounds the allocation below.
    if (nInBufferSize > devlink::maxIoBytes || nOutBufferSize > devlink::maxIoBytes)
        return fail (ERROR_INVALID_PARAMETER);
    // Failures after this point report zero bytes, while the rejections above leave the caller's
    // count untouched.
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = 0;

    const auto* input = static_cast<const std::uint8_t*> (lpInBuffer);
    // A null input has length 0 by now, so the range is empty and valid.
    devlink::IoControl request { dwIoControlCode, nOutBufferSize, std::vector<std::uint8_t> (input, input + nInBufferSize) };
    devlink::FileDescriptor passed;
    // The request holds a copy of the input; passed receives a descriptor if the host sends one
    // along.
    const auto answer = file->call (request, &passed);
    if (! answer)
        return fail (ERROR_DEVICE_NOT_CONNECTED);
    if (answer->status < 0)     // errors and warnings (device busy) alike fail the call
        return fail (win32::errorForStatus (answer->status));

    // Stays 0 when the result is neither bytes nor a view, and the call still succeeds.
    std::size_t returned = 0;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>> (&answer->result))
    {
        // A longer answer is cut without an error: 12 bytes for an 8-byte buffer copy 8 and report
        // 8. The test below keeps a null output pointer away from memcpy.
        returned = std::min<std::size_t> (bytes->size(), nOutBufferSize);
        if (returned > 0)
            std::memcpy (lpOutBuffer, bytes->data(), returned);
    }
    else if (const auto* placement = std::get_if<devlink::ViewPlacement> (&answer->result))
    {
        // The driver made a view of device memory for this process: map the same pages here.
        void* view = passed.valid() ? file->mapView (*placement, passed.get()) : nullptr;
        if (view == nullptr || nOutBufferSize < sizeof (view))
            return fail (ERROR_NO_SYSTEM_RESOURCES);
        // The caller receives the address of the view, not its contents. Copying by bytes places
        // no alignment demand on the output buffer. The address is valid until CloseHandle.
        std::memcpy (lpOutBuffer, &view, sizeof (view));
        returned = sizeof (view);
    }

    if (lpBytesReturned != nullptr)
        *lpBytesReturned = static_cast<DWORD> (returned);
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI CloseHandle (HANDLE hObject)
{
    // Removing the handle first means later calls cannot find it and a second close fails with
    // ERROR_INVALID_HANDLE.
    const auto file = win32::ObjectTable::remove<win32::File> (hObject);
    if (file == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    // Closed explicitly, because a request on another thread may still hold a reference and delay
    // the destructor.
    file->close();
    return TRUE;
}

} // extern "C"
