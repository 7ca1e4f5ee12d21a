/* Device-interface enumeration of the setup API, as the device link calls it. */
#ifndef QTAVO_WIN32_SETUPAPI_H
#define QTAVO_WIN32_SETUPAPI_H

#include <windows.h>

/* Opaque to callers; release it with SetupDiDestroyDeviceInfoList. */
typedef PVOID HDEVINFO;

#define DIGCF_DEFAULT          0x00000001u
#define DIGCF_PRESENT          0x00000002u
#define DIGCF_ALLCLASSES       0x00000004u
#define DIGCF_PROFILE          0x00000008u
#define DIGCF_DEVICEINTERFACE  0x00000010u

#define SPINT_ACTIVE   0x00000001u
#define SPINT_DEFAULT  0x00000002u
#define SPINT_REMOVED  0x00000004u

typedef struct _SP_DEVINFO_DATA
{
    /* The caller sets this to the structure's size before the call. With 64-bit pointers this
       structure and the interface data both come to 32 bytes, so the size does not tell them
       apart. */
    DWORD cbSize;
    GUID ClassGuid;
    /* The value that CM_Get_Parent takes as its starting node. */
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W
{
    /* Size of the fixed structure, not of the allocated buffer: 8 bytes with a four-byte wchar_t. */
    DWORD cbSize;
    /* Declared with one element, but the path runs on past it into the caller's larger allocation. */
    WCHAR DevicePath[ANYSIZE_ARRAY];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

QTAVO_WIN32_BEGIN_DECLS

HDEVINFO WINAPI SetupDiGetClassDevsW (const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags);

/* Callers count MemberIndex up from 0 until the call fails with ERROR_NO_MORE_ITEMS. */
BOOL WINAPI SetupDiEnumDeviceInterfaces (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                         const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                         PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);

/* Usually called twice: first without a buffer to learn RequiredSize, then with one of that many
   bytes. */
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW (HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                              PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                              DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                              PSP_DEVINFO_DATA DeviceInfoData);

BOOL WINAPI SetupDiDestroyDeviceInfoList (HDEVINFO DeviceInfoSet);

QTAVO_WIN32_END_DECLS

#endif /* QTAVO_WIN32_SETUPAPI_H */
