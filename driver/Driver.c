/* Driver entry: the framework driver object and the tracing provider that lives with it. */

#include <initguid.h>   /* this file defines the interface GUIDs the protocol header declares */

#include "Private.h"

/* {6B3F4A2E-0C71-4E5D-9A8B-2F1D7C4E9B03} */
TRACELOGGING_DEFINE_PROVIDER (QTavoTraceProvider, "QTavo.ClockStreamDriver",
                              (0x6b3f4a2e, 0x0c71, 0x4e5d, 0x9a, 0x8b, 0x2f, 0x1d, 0x7c, 0x4e, 0x9b, 0x03));

static EVT_WDF_OBJECT_CONTEXT_CLEANUP QTavoEvtDriverContextCleanup;

_Use_decl_annotations_
NTSTATUS DriverEntry (PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_OBJECT_ATTRIBUTES attributes;
    NTSTATUS status;

    TraceLoggingRegister (QTavoTraceProvider);

    WDF_DRIVER_CONFIG_INIT (&config, QTavoEvtDeviceAdd);
    WDF_OBJECT_ATTRIBUTES_INIT (&attributes);
    attributes.EvtCleanupCallback = QTavoEvtDriverContextCleanup;

    status = WdfDriverCreate (driverObject, registryPath, &attributes, &config, WDF_NO_HANDLE);
    if (!NT_SUCCESS (status))
    {
        TraceLoggingUnregister (QTavoTraceProvider);
    }
    return status;
}

_Use_decl_annotations_
static void QTavoEvtDriverContextCleanup (WDFOBJECT driverObject)
{
    UNREFERENCED_PARAMETER (driverObject);
    PAGED_CODE ();
    TraceLoggingUnregister (QTavoTraceProvider);
}
