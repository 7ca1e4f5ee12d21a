#pragma once

#include <windows.h>
#include <cfgmgr32.h>

#include <string>
#include <vector>

/** One present device interface: its path exactly as the setup API gave it, and the parent
    device node (the composite USB device the interface belongs to; 0 when none was found). */
struct DeviceInterfaceEntry
{
    std::wstring path;
    DEVINST parent = 0;
};

/** Calls visit (path, device node) for each present interface of the class, in the setup API's
    order. An interface whose details cannot be read is skipped. */
template <typename Visitor>
void forEachDeviceInterface (const GUID& interfaceClass, Visitor&& visit);

/** The parent of a device node (the composite USB device of an interface's node); 0 when none. */
DEVINST parentDeviceNode (DEVINST node);

/** The present interfaces of a class with their parent device nodes; empty when the setup API
    fails. Takes no lock: slow, so callers run it outside their own. */
std::vector<DeviceInterfaceEntry> enumerateDeviceInterfaces (const GUID& interfaceClass);

//==================================================================================================
void visitDeviceInterfaces (const GUID& interfaceClass, void (*visit) (void* context, const WCHAR* path, DEVINST node),
                            void* context);

template <typename Visitor>
void forEachDeviceInterface (const GUID& interfaceClass, Visitor&& visit)
{
    visitDeviceInterfaces (interfaceClass,
                           [] (void* context, const WCHAR* path, DEVINST node) { (*static_cast<Visitor*> (context)) (path, node); },
                           &visit);
}
