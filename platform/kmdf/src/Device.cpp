/*
 * Implements the framework's device calls and the device and file objects behind them. A driver's
 * setters fill in the WDFDEVICE_INIT it receives from Host::plugIn, and WdfDeviceCreate turns that
 * into a Device, so setters have to run before creation. From then on the host reads the callbacks
 * from the Device. Requests that the in-caller-context callback received come back through
 * WdfDeviceEnqueueRequest to the default queue.
 */
#include "Context.h"
#include "Objects.h"

using namespace kmdf::detail;

namespace kmdf::detail
{

// A device has no parent object, so no other object's deletion takes it along; the host deletes it
// explicitly.
Device::Device (WDFDEVICE_INIT& init, const WDF_OBJECT_ATTRIBUTES* attributes)
    : Object (nullptr, attributes),
      host (init.host),
      usb (init.usb),
      interfaceNumber (init.interfaceNumber),
      pnpPower (init.pnpPower),
      fileConfig (init.fileConfig),
      fileAttributes (init.fileAttributes),
      inCallerContext (init.inCallerContext)
{
}

FileObject::FileObject (Device& owner, const WDF_OBJECT_ATTRIBUTES* attributes)
    : Object (&owner, attributes), device (owner)
{
}

} // namespace kmdf::detail

extern "C" {

void WdfDeviceInitSetPnpPowerEventCallbacks (PWDFDEVICE_INIT deviceInit, PWDF_PNPPOWER_EVENT_CALLBACKS callbacks)
{
    if (deviceInit == nullptr)
        return kmdf::reportViolation (kmdf::Rule::deviceInitMisused, "WdfDeviceInitSetPnpPowerEventCallbacks");
    if (sizeMatches (callbacks, "WdfDeviceInitSetPnpPowerEventCallbacks"))
        deviceInit->pnpPower = *callbacks;
}

void WdfDeviceInitSetFileObjectConfig (PWDFDEVICE_INIT deviceInit, PWDF_FILEOBJECT_CONFIG config, PWDF_OBJECT_ATTRIBUTES attributes)
{
    if (deviceInit == nullptr)
        return kmdf::reportViolation (kmdf::Rule::deviceInitMisused, "WdfDeviceInitSetFileObjectConfig");
    if (! sizeMatches (config, "WdfDeviceInitSetFileObjectConfig") || ! sizeMatches (attributes, "WdfDeviceInitSetFileObjectConfig"))
        return;
    deviceInit->fileConfig = *config;
    // Without attributes the optional keeps its value; if it is empty, Host::open creates file
    // objects with null attributes.
    if (attributes != nullptr)
        deviceInit->fileAttributes = *attributes;
}

void WdfDeviceInitSetIoInCallerContextCallback (PWDFDEVICE_INIT deviceInit, PFN_WDF_IO_IN_CALLER_CONTEXT callback)
{
    if (deviceInit == nullptr)
        return kmdf::reportViolation (kmdf::Rule::deviceInitMisused, "WdfDeviceInitSetIoInCallerContextCallback");
    // A non-null callback receives device control requests in place of the default queue.
    deviceInit->inCallerContext = callback;
}

NTSTATUS WdfDeviceCreate (PWDFDEVICE_INIT* deviceInit, PWDF_OBJECT_ATTRIBUTES attributes, WDFDEVICE* device)
{
    if (deviceInit == nullptr || *deviceInit == nullptr)
    {
        kmdf::reportViolation (kmdf::Rule::deviceInitMisused, "WdfDeviceCreate");
        return STATUS_INVALID_PARAMETER;
    }
    if (! sizeMatches (attributes, "WdfDeviceCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    // The new device is left in the init structure, where plugIn finds it even if the driver's
    // callback fails later and the device must be deleted. Clearing the caller's pointer makes a
    // further use of it a reported violation.
    auto* created = new Device (**deviceInit, attributes);
    (*deviceInit)->created = created;
    *deviceInit = nullptr;
    *device = created->handle<WDFDEVICE>();
    return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceCreateDeviceInterface (WDFDEVICE handle, const GUID* interfaceClassGuid, PCUNICODE_STRING)
{
    auto* device = lookupAs<Device> (handle, "WdfDeviceCreateDeviceInterface");
    if (device == nullptr || interfaceClassGuid == nullptr)
        return STATUS_INVALID_PARAMETER;
    device->interfaces.push_back (*interfaceClassGuid);
    return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceEnqueueRequest (WDFDEVICE handle, WDFREQUEST requestHandle)
{
    auto* device = lookupAs<Device> (handle, "WdfDeviceEnqueueRequest");
    auto* request = lookupAs<Request> (requestHandle, "WdfDeviceEnqueueRequest");
    if (device == nullptr || request == nullptr)
        return STATUS_INVALID_HANDLE;
    // Taken after the handle checks, so a call with a bad handle doesn't use up the injected
    // failure. Returning it leaves the request uncompleted, still the caller's to complete.
    if (auto injected = takeInjectedFailure (kmdf::InjectableCall::deviceEnqueueRequest))
        return *injected;
    if (device->defaultQueue == nullptr)
        return STATUS_INVALID_DEVICE_REQUEST;
    return device->defaultQueue->present (*request);
}

WDFDEVICE WdfFileObjectGetDevice (WDFFILEOBJECT handle)
{
    auto* file = lookupAs<FileObject> (handle, "WdfFileObjectGetDevice");
    return file == nullptr ? nullptr : file->device.handle<WDFDEVICE>();
}

} // extern "C"
