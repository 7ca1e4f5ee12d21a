// The device tree's parent links and device-interface notifications, from the device host.

#include "HostLink.h"
#include "LastError.h"
#include "Notification.h"

#include <cfgmgr32.h>

#include <cstring>

extern "C" {

// Asks the host over a connection opened for this one lookup. The output is zeroed once its
// pointer is known to be valid, so a failing call leaves 0 there.
CONFIGRET WINAPI CM_Get_Parent (PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    if (dnDevInst == 0)
        return CR_INVALID_DEVNODE;

    auto link = win32::HostLink::connect();
    if (! link)
        return CR_NO_SUCH_DEVNODE;
    const auto answer = link->call (devlink::GetParent { dnDevInst });
    // No answer, a failure status and a result of another type all become null here and share one
    // error code.
    const auto* parent = answer && answer->status >= 0 ? std::get_if<std::uint32_t> (&answer->result) : nullptr;
    if (parent == nullptr)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = *parent;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Register_Notification (PCM_NOTIFY_FILTER pFilter, PVOID pContext, PCM_NOTIFY_CALLBACK pCallback,
                                           PHCMNOTIFICATION pNotifyContext)
{
    if (pFilter == nullptr || pCallback == nullptr || pNotifyContext == nullptr)
        return CR_INVALID_POINTER;
    *pNotifyContext = nullptr;
    // The instance id array sets the union's size, so even an interface filter must state the full
    // 416 bytes.
    if (pFilter->cbSize != sizeof (CM_NOTIFY_FILTER))
        return CR_INVALID_STRUCTURE_SIZE;
    if (pFilter->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE)
        return CR_CALL_NOT_IMPLEMENTED;
    if (pFilter->Flags != 0)
        return CR_INVALID_FLAG;

    devlink::Guid interfaceClass;
    // Copies the GUID's bytes as they lie in memory, without reordering its fields.
    std::memcpy (interfaceClass.data(), &pFilter->u.DeviceInterface.ClassGuid, sizeof (GUID));
    // As on the system: a registration needs no device present, nor a device host serving yet.
    auto registration = std::make_shared<win32::Notification> (interfaceClass, pContext, pCallback);
    // Inserted before the start because start needs the handle, which callbacks receive as
    // hNotify.
    auto* handle = static_cast<HCMNOTIFICATION> (win32::ObjectTable::insert (registration));
    registration->start (handle);
    *pNotifyContext = handle;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Unregister_Notification (HCMNOTIFICATION NotifyContext)
{
    // Taking it out of the table first makes a second unregister of the same handle end in
    // CR_INVALID_DATA. The local pointer keeps the object alive through stop.
    const auto registration = win32::ObjectTable::remove<win32::Notification> (NotifyContext);
    if (registration == nullptr)
        return CR_INVALID_DATA;
    registration->stop();
    return CR_SUCCESS;
}

} // extern "C"
