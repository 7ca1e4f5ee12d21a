/*
    The Win32 base types and the kernel-object calls of the device link (files, device I/O control,
    errors, threads) on a machine without Windows. Sizes follow the Windows x64 data model (DWORD
    and ULONG are 32 bits); WCHAR is the compiler's wchar_t, as it is for Windows code.
*/
#ifndef QTAVO_WIN32_WINDOWS_H
#define QTAVO_WIN32_WINDOWS_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <guiddef.h>
#include <winerror.h>

#ifdef __cplusplus
 /* C linkage keeps the function names unmangled, so C and C++ sources link to the same
    definitions. */
 #define QTAVO_WIN32_BEGIN_DECLS extern "C" {
 #define QTAVO_WIN32_END_DECLS }
#else
 #define QTAVO_WIN32_BEGIN_DECLS
 #define QTAVO_WIN32_END_DECLS
#endif

#define WINAPI
#define CALLBACK
/* Test a BOOL against FALSE, since Win32 counts any nonzero value as true. */
#define TRUE 1
#define FALSE 0
/* Marks trailing arrays whose real length depends on the allocation, so sizeof covers just their
   first element. */
#define ANYSIZE_ARRAY 1

typedef int            BOOL;
typedef uint8_t        BYTE, UCHAR, *PUCHAR, *PBYTE;
typedef char           CHAR;
typedef uint16_t       WORD, USHORT, *PUSHORT;
typedef int16_t        SHORT;
/* Fixed-width rather than unsigned long, which has 64 bits on 64-bit Linux and would change
   structure layouts. */
typedef uint32_t       DWORD, ULONG, UINT, *PDWORD, *LPDWORD, *PULONG;
typedef int32_t        LONG, *PLONG;
typedef int64_t        LONGLONG;
typedef uint64_t       ULONGLONG;
typedef intptr_t       LONG_PTR;
typedef uintptr_t      ULONG_PTR, DWORD_PTR, SIZE_T;
/* Often four bytes outside Windows, so compute text sizes with sizeof (WCHAR) and never with a
   literal 2. */
typedef wchar_t        WCHAR;
typedef WCHAR*         PWSTR, *LPWSTR;
typedef const WCHAR*   PCWSTR, *LPCWSTR;
typedef const CHAR*    PCSTR, *LPCSTR;
typedef void           VOID;
typedef void*          PVOID, *LPVOID;
typedef const void*    LPCVOID;
typedef void*          HANDLE, *PHANDLE;
typedef struct HWND__* HWND;

/* Going through LONG_PTR widens -1 to pointer size, setting every bit. CreateFileW returns this on
   failure, so a null check does not catch a failed open. */
#define INVALID_HANDLE_VALUE ((HANDLE) (LONG_PTR) -1)

typedef struct _SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* The union and its inner structure are named here, so the offset is written u.s.Offset. */
typedef struct _OVERLAPPED
{
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union
    {
        struct { DWORD Offset; DWORD OffsetHigh; } s;
        PVOID Pointer;
    } u;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

/* Access rights and sharing of CreateFileW. */
#define GENERIC_READ            0x80000000u
#define GENERIC_WRITE           0x40000000u
/* CreateFileW turns the generic rights into FILE_READ_DATA and FILE_WRITE_DATA before the driver
   sees them. */
#define GENERIC_ALL             0x10000000u
#define FILE_READ_DATA          0x0001u
#define FILE_WRITE_DATA         0x0002u
#define FILE_SHARE_READ         0x00000001u
#define FILE_SHARE_WRITE        0x00000002u
#define FILE_SHARE_DELETE       0x00000004u

#define CREATE_NEW              1u
#define CREATE_ALWAYS           2u
/* The one disposition CreateFileW accepts here; the others end in ERROR_ACCESS_DENIED. */
#define OPEN_EXISTING           3u
#define OPEN_ALWAYS             4u
#define TRUNCATE_EXISTING       5u

#define FILE_ATTRIBUTE_NORMAL   0x00000080u
/* Same bit as GENERIC_WRITE, but it belongs in dwFlagsAndAttributes, not in the access mask. */
#define FILE_FLAG_OVERLAPPED    0x40000000u

QTAVO_WIN32_BEGIN_DECLS

HANDLE WINAPI CreateFileW (LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

/* lpBytesReturned may be null only when lpOverlapped is given, and a handle opened with
   FILE_FLAG_OVERLAPPED refuses any lpOverlapped. */
BOOL WINAPI DeviceIoControl (HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                             LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                             LPOVERLAPPED lpOverlapped);

BOOL WINAPI CloseHandle (HANDLE hObject);

/* Read it straight after the failing call, because a later successful CreateFileW or
   DeviceIoControl resets it to ERROR_SUCCESS. */
DWORD WINAPI GetLastError (void);
void WINAPI SetLastError (DWORD dwErrCode);

void WINAPI Sleep (DWORD dwMilliseconds);
BOOL WINAPI SwitchToThread (void);

QTAVO_WIN32_END_DECLS

#endif /* QTAVO_WIN32_WINDOWS_H */
