// Device-interface enumeration: a device information set is a snapshot of the present interfaces
// of one class, taken from the device host when the set is made.

#include "HostLink.h"
#include "LastError.h"
#include "Objects.h"
#include "WideText.h"

#include <setupapi.h>

#include <cstring>
#include <vector>

namespace
{
    struct InterfaceRecord
    {
        std::wstring path;
        DWORD devInst;
    };

    // Filled completely before its handle enters the table and only read afterwards, so calls on
    // several threads can share it without a lock.
    class DeviceInfoSet final : public win32::Object
    {
    public:
        GUID interfaceClass {};
        std::vector<InterfaceRecord> interfaces;
    };

    // Copies the GUID as it lies in memory, without reordering its fields; both types must have
    // the same size.
    devlink::Guid bytesOf (const GUID& guid)
    {
        devlink::Guid bytes;
        std::memcpy (bytes.data(), &guid, sizeof (guid));
        return bytes;
    }

    /** The interface that an interface-data record from this set names, or null. */
    const InterfaceRecord* recordFor (const DeviceInfoSet& set, const SP_DEVICE_INTERFACE_DATA& data)
    {
        // Reserved holds the position plus one, so a zeroed record names nothing. With three
        // interfaces, 1 to 3 select positions 0 to 2, while 0 and 4 give null.
        const auto index = data.Reserved;
        return index >= 1 && index <= set.interfaces.size() ? &set.interfaces[index - 1] : nullptr;
    }

    // The offset of the path, not the size of the structure, which also counts the first character
    // and any padding.
    constexpr DWORD detailHeaderSize = offsetof (SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
}

using win32::fail;

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW (const GUID* ClassGuid, PCWSTR Enumerator, HWND, DWORD Flags)
{
    // Interfaces of one class are all that this machine's devices offer.
    if ((Flags & DIGCF_DEVICEINTERFACE) == 0 || (Flags & DIGCF_ALLCLASSES) != 0 || Enumerator != nullptr)
        return fail (ERROR_INVALID_FLAGS, INVALID_HANDLE_VALUE);
    if (ClassGuid == nullptr)
        return fail (ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

    auto set = std::make_shared<DeviceInfoSet>();
    set->interfaceClass = *ClassGuid;
    // No device host: a machine without any of these devices, so the set is empty.
    if (auto link = win32::HostLink::connect())
        for (const auto& entry : link->interfaces (bytesOf (*ClassGuid)))
            set->interfaces.push_back ({ win32::widen (entry.path), entry.devInst });

    SetLastError (ERROR_SUCCESS);
    // The table now holds the lasting reference: the snapshot stays until the set is destroyed and
    // the last call using it returns. Devices that come or go later do not change it.
    return win32::ObjectTable::insert (std::move (set));
}

BOOL WINAPI SetupDiEnumDeviceInterfaces (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid,
                                         DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    // The leading :: is needed because the parameter of the same name hides the class.
    const auto set = win32::ObjectTable::find<::DeviceInfoSet> (DeviceInfoSet);
    if (set == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    if (DeviceInfoData != nullptr)
        return fail (ERROR_NOT_SUPPORTED);
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr)
        return fail (ERROR_INVALID_PARAMETER);
    if (DeviceInterfaceData->cbSize != sizeof (SP_DEVICE_INTERFACE_DATA))
        return fail (ERROR_INVALID_USER_BUFFER);
    // Callers count MemberIndex up from 0 until this error. With two interfaces, index 2 ends the
    // enumeration, and so does any index when the class differs from the set's own.
    if (! IsEqualGUID (InterfaceClassGuid, &set->interfaceClass) || MemberIndex >= set->interfaces.size())
        return fail (ERROR_NO_MORE_ITEMS);

    DeviceInterfaceData->InterfaceClassGuid = set->interfaceClass;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    // This is the token that recordFor() turns back into a position when the caller asks for the
    // detail.
    DeviceInterfaceData->Reserved = MemberIndex + 1;
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

// Meant to be called twice: first with a null buffer and size 0, which fails with
// ERROR_INSUFFICIENT_BUFFER but reports the size, then with a buffer of that size.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW (HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                              PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                              DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData)
{
    const auto set = win32::ObjectTable::find<::DeviceInfoSet> (DeviceInfoSet);
    if (set == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    if (DeviceInterfaceData == nullptr || DeviceInterfaceData->cbSize != sizeof (SP_DEVICE_INTERFACE_DATA))
        return fail (ERROR_INVALID_PARAMETER);
    const auto* record = recordFor (*set, *DeviceInterfaceData);
    if (record == nullptr)
        return fail (ERROR_INVALID_PARAMETER);
    if (DeviceInterfaceDetailData == nullptr && DeviceInterfaceDetailDataSize != 0)
        return fail (ERROR_INVALID_USER_BUFFER);
    // cbSize states the size of the fixed structure, not of the buffer allocated for header and
    // path.
    if (DeviceInterfaceDetailData != nullptr && DeviceInterfaceDetailData->cbSize != sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return fail (ERROR_INVALID_USER_BUFFER);
    if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof (SP_DEVINFO_DATA))
        return fail (ERROR_INVALID_USER_BUFFER);

    // Counts the terminating null: with a 4-byte header and 2-byte characters, a path of 10
    // characters needs 4 + 11 * 2 = 26 bytes.
    const auto required = static_cast<DWORD> (detailHeaderSize + (record->path.size() + 1) * sizeof (WCHAR));
    // Written before the buffer is judged, so a call that fails for lack of space still learns the
    // size.
    if (RequiredSize != nullptr)
        *RequiredSize = required;
    if (DeviceInterfaceDetailData == nullptr || DeviceInterfaceDetailDataSize < required)
        return fail (ERROR_INSUFFICIENT_BUFFER);

    std::memcpy (reinterpret_cast<std::byte*> (DeviceInterfaceDetailData) + detailHeaderSize, record->path.c_str(),
                 (record->path.size() + 1) * sizeof (WCHAR));
    if (DeviceInfoData != nullptr)
    {
        DeviceInfoData->ClassGuid = GUID {};
        DeviceInfoData->DevInst = record->devInst;
        DeviceInfoData->Reserved = 0;
    }
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList (HDEVINFO DeviceInfoSet)
{
    // Removes the handle only if it names a set; a handle to another kind of object stays in the
    // table. A call already using the set on another thread keeps its own reference.
    if (win32::ObjectTable::remove<::DeviceInfoSet> (DeviceInfoSet) == nullptr)
        return fail (ERROR_INVALID_HANDLE);
    SetLastError (ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
