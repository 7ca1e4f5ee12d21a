/* The configuration manager's device tree and interface notifications, as the device link calls them. */
#ifndef QTAVO_WIN32_CFGMGR32_H
#define QTAVO_WIN32_CFGMGR32_H

#include <windows.h>

typedef DWORD CONFIGRET;
typedef DWORD DEVINST, *PDEVINST;

#define CR_SUCCESS               0x00000000u
#define CR_OUT_OF_MEMORY         0x00000002u
#define CR_INVALID_POINTER       0x00000003u
#define CR_INVALID_FLAG          0x00000004u
#define CR_INVALID_DEVNODE       0x00000005u
#define CR_NO_SUCH_DEVNODE       0x0000000Du
#define CR_FAILURE               0x00000013u
#define CR_INVALID_DATA          0x0000001Fu
#define CR_CALL_NOT_IMPLEMENTED  0x00000034u
#define CR_INVALID_STRUCTURE_SIZE 0x0000003Bu

#define MAX_DEVICE_ID_LEN 200

typedef struct HCMNOTIFICATION__* HCMNOTIFICATION, **PHCMNOTIFICATION;

typedef enum _CM_NOTIFY_FILTER_TYPE
{
    CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE = 0,
    CM_NOTIFY_FILTER_TYPE_DEVICEHANDLE = 1,
    CM_NOTIFY_FILTER_TYPE_DEVICEINSTANCE = 2
} CM_NOTIFY_FILTER_TYPE;

#define CM_NOTIFY_FILTER_FLAG_ALL_INTERFACE_CLASSES 0x00000001u
#define CM_NOTIFY_FILTER_FLAG_ALL_DEVICE_INSTANCES  0x00000002u

/* The instance id is sized in bytes as for a 16-bit WCHAR, so the filter keeps its 416 bytes. */
typedef struct _CM_NOTIFY_FILTER
{
    DWORD cbSize;
    DWORD Flags;
    CM_NOTIFY_FILTER_TYPE FilterType;
    DWORD Reserved;
    union
    {
        struct { GUID ClassGuid; } DeviceInterface;
        struct { HANDLE hTarget; } DeviceHandle;
        struct { BYTE InstanceId[MAX_DEVICE_ID_LEN * 2]; } DeviceInstance;
    } u;
} CM_NOTIFY_FILTER, *PCM_NOTIFY_FILTER;

typedef enum _CM_NOTIFY_ACTION
{
    CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL = 0,
    CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL = 1,
    CM_NOTIFY_ACTION_DEVICEQUERYREMOVE = 2,
    CM_NOTIFY_ACTION_DEVICEQUERYREMOVEFAILED = 3,
    CM_NOTIFY_ACTION_DEVICEREMOVEPENDING = 4,
    CM_NOTIFY_ACTION_DEVICEREMOVECOMPLETE = 5,
    CM_NOTIFY_ACTION_DEVICECUSTOMEVENT = 6,
    CM_NOTIFY_ACTION_DEVICEINSTANCEENUMERATED = 7,
    CM_NOTIFY_ACTION_DEVICEINSTANCESTARTED = 8,
    CM_NOTIFY_ACTION_DEVICEINSTANCEREMOVED = 9
} CM_NOTIFY_ACTION;

typedef struct _CM_NOTIFY_EVENT_DATA
{
    CM_NOTIFY_FILTER_TYPE FilterType;
    DWORD Reserved;
    union
    {
        struct { GUID ClassGuid; WCHAR SymbolicLink[ANYSIZE_ARRAY]; } DeviceInterface;
        struct { WCHAR InstanceId[ANYSIZE_ARRAY]; } DeviceInstance;
    } u;
} CM_NOTIFY_EVENT_DATA, *PCM_NOTIFY_EVENT_DATA;

typedef DWORD (CALLBACK* PCM_NOTIFY_CALLBACK) (HCMNOTIFICATION hNotify, PVOID Context, CM_NOTIFY_ACTION Action,
                                               PCM_NOTIFY_EVENT_DATA EventData, DWORD EventDataSize);

QTAVO_WIN32_BEGIN_DECLS

CONFIGRET WINAPI CM_Get_Parent (PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);

/* The callback runs on a thread of its own, one event at a time, in the order of the events. */
CONFIGRET WINAPI CM_Register_Notification (PCM_NOTIFY_FILTER pFilter, PVOID pContext, PCM_NOTIFY_CALLBACK pCallback,
                                           PHCMNOTIFICATION pNotifyContext);

/* Returns once no callback of the registration runs or will run. */
CONFIGRET WINAPI CM_Unregister_Notification (HCMNOTIFICATION NotifyContext);

QTAVO_WIN32_END_DECLS

#endif /* QTAVO_WIN32_CFGMGR32_H */
