/*
 * Walks the present interfaces of a class through the setup API and finds parent nodes through the
 * configuration manager. visitDeviceInterfaces does the walk and takes a plain function pointer
 * with a context, so the header's template can forward a callable without including the setup API.
 * enumerateDeviceInterfaces uses that walk to collect copies of the paths together with their
 * parents.
 */
#include <initguid.h>   // the interface class GUIDs are defined in this translation unit
#include "DeviceInterfaces.h"

#include <setupapi.h>

#include "QTavoProtocol.h"

void visitDeviceInterfaces (const GUID& interfaceClass, void (*visit) (void*, const WCHAR*, DEVINST), void* context)
{
    const HDEVINFO set = SetupDiGetClassDevsW (&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);

    if (set == INVALID_HANDLE_VALUE)
        return;

    SP_DEVICE_INTERFACE_DATA interfaceData {};
    interfaceData.cbSize = sizeof (interfaceData);

    for (DWORD index = 0; SetupDiEnumDeviceInterfaces (set, nullptr, &interfaceClass, index, &interfaceData); ++index)
    {
        DWORD required = 0;
        // Called without a buffer, this fails by design and only reports the record's size in
        // bytes.
        SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, nullptr, 0, &required, nullptr);

        if (required == 0)
            continue;

        // The detail record is a fixed header followed by the path; its size field names the
        // header alone (8 bytes in a 64-bit process).
        std::vector<DWORD> buffer ((required + sizeof (DWORD) - 1) / sizeof (DWORD), 0);
        // Whole DWORDs keep the record aligned: a required size of 205 bytes gives 52 elements, or
        // 208 bytes.
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (buffer.data());
        detail->cbSize = 8;

        SP_DEVINFO_DATA node {};
        node.cbSize = 32;

        if (! SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, detail, required, nullptr, &node))
            continue;

        // The path points into buffer, so it is valid only during this call.
        visit (context, detail->DevicePath, node.DevInst);
    }

    SetupDiDestroyDeviceInfoList (set);
}

DEVINST parentDeviceNode (DEVINST node)
{
    DEVINST parent = 0;
    return CM_Get_Parent (&parent, node, 0) == CR_SUCCESS ? parent : 0;
}

std::vector<DeviceInterfaceEntry> enumerateDeviceInterfaces (const GUID& interfaceClass)
{
    std::vector<DeviceInterfaceEntry> entries;

    forEachDeviceInterface (interfaceClass, [&entries] (const WCHAR* path, DEVINST node)
    {
        entries.push_back ({ path, parentDeviceNode (node) });
    });

    return entries;
}
