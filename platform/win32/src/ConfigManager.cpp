// The device tree's parent links and device-interface notifications, from the device host.

#include "HostLink.h"
#include "LastError.h"
#include "Objects.h"
#include "WideText.h"

#include <cfgmgr32.h>

#include <sys/socket.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
    /** One registration: a notification channel to the host and the thread that runs the callback. */
    class Registration final : public win32::Object
    {
    public:
        Registration (win32::HostLink channel, PVOID callbackContext, PCM_NOTIFY_CALLBACK callbackFunction)
            : link (std::move (channel)), context (callbackContext), callback (callbackFunction) {}

        // The delivering thread holds a reference while it runs, so it is either finished or this one.
        ~Registration() override
        {
            if (thread.joinable())
                thread.detach();
        }

        void start (HCMNOTIFICATION handle)
        {
            thread = std::thread ([this, handle] { deliver (handle); });
        }

        /** Ends the channel and waits for a callback under way, unless called from the callback. */
        void stop()
        {
            ::shutdown (link.socket(), SHUT_RDWR);
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else if (thread.joinable())
                thread.join();
        }

    private:
        void deliver (HCMNOTIFICATION handle)
        {
            // Keeps this registration alive while a callback that unregisters it is still running.
            const auto self = win32::ObjectTable::find<Registration> (handle);
            while (const auto event = link.nextEvent())
            {
                const auto path = win32::widen (event->path);
                const auto size = offsetof (CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink) + (path.size() + 1) * sizeof (WCHAR);
                std::vector<std::max_align_t> storage ((size + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
                auto* data = reinterpret_cast<CM_NOTIFY_EVENT_DATA*> (storage.data());
                data->FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
                data->Reserved = 0;
                std::memcpy (&data->u.DeviceInterface.ClassGuid, event->interfaceClass.data(), sizeof (GUID));
                std::memcpy (reinterpret_cast<std::byte*> (data) + offsetof (CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink),
                             path.c_str(), (path.size() + 1) * sizeof (WCHAR));
                const auto action = event->action == devlink::EventAction::arrival ? CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL
                                                                                    : CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL;
                callback (handle, context, action, data, static_cast<DWORD> (size));
            }
        }

        win32::HostLink link;
        const PVOID context;
        const PCM_NOTIFY_CALLBACK callback;
        std::thread thread;
    };
}

extern "C" {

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
    if (pFilter->cbSize != sizeof (CM_NOTIFY_FILTER))
        return CR_INVALID_STRUCTURE_SIZE;
    if (pFilter->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE)
        return CR_CALL_NOT_IMPLEMENTED;
    if (pFilter->Flags != 0)
        return CR_INVALID_FLAG;

    auto link = win32::HostLink::connect();
    if (! link)
        return CR_FAILURE;
    devlink::Subscribe subscribe;
    std::memcpy (subscribe.interfaceClass.data(), &pFilter->u.DeviceInterface.ClassGuid, sizeof (GUID));
    if (const auto answer = link->call (subscribe); ! answer || answer->status < 0)
        return CR_FAILURE;

    auto registration = std::make_shared<Registration> (std::move (*link), pContext, pCallback);
    auto* handle = static_cast<HCMNOTIFICATION> (win32::ObjectTable::insert (registration));
    registration->start (handle);
    *pNotifyContext = handle;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Unregister_Notification (HCMNOTIFICATION NotifyContext)
{
    const auto registration = win32::ObjectTable::remove<Registration> (NotifyContext);
    if (registration == nullptr)
        return CR_INVALID_DATA;
    registration->stop();
    return CR_SUCCESS;
}

} // extern "C"
