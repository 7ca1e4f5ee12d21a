/*
 * Gives the driver its view of a USB device: it creates the device target, selects the
 * configuration and alternate settings on the bus, describes interfaces and pipes, and prepares
 * requests for transfer. A UsbDevice refers to one configured UsbInterface, which holds one
 * UsbPipe for each endpoint of its active setting. The driver creates the device, then selects the
 * configuration, and only then has pipes to ask for. The format calls send nothing; they store the
 * transfer in the request for a later WdfRequestSend.
 */
#include "Context.h"
#include "Host.h"
#include "Objects.h"

using namespace kmdf::detail;

namespace kmdf::detail
{

// The device passes itself to IoTarget as the owner, as each pipe passes its device, so code
// holding any of these targets reaches the UsbDevice the same way.
UsbDevice::UsbDevice (Device& wdfDevice, const WDF_OBJECT_ATTRIBUTES* attributes)
    : IoTarget (parentFrom (attributes, &wdfDevice), attributes, *this),
      device (wdfDevice),
      bus (wdfDevice.host.bus())
{
}

// The parent is the interface, but the owner given to IoTarget is the interface's device. The
// setting index is kept so that describePipe can report which setting the pipe came from.
UsbPipe::UsbPipe (UsbInterface& pipeInterface, const usb::Endpoint& pipeEndpoint, std::uint8_t setting)
    : IoTarget (&pipeInterface, nullptr, pipeInterface.device), iface (pipeInterface), endpoint (pipeEndpoint),
      settingIndex (setting)
{
}

UsbInterface::UsbInterface (UsbDevice& owner, const usb::Interface& interfaceDescription)
    : Object (&owner, nullptr), device (owner), description (interfaceDescription)
{
}

// Replaces the pipes with those of activeSetting. The caller must first have selected that setting
// on the bus and stored it, and pipe handles obtained earlier must not be used afterwards.
void UsbInterface::rebuildPipes()
{
    // The pipes are all stopped, cancelling the requests sent to them, before the first one is
    // deleted.
    for (auto* pipe : pipes)
        pipe->stop (WdfIoTargetCancelSentIo);
    for (auto* pipe : pipes)
        deleteObject (pipe);
    pipes.clear();
    // Pipes are created in endpoint order, so pipe index 1 is endpoint index 1 of the active
    // setting.
    for (const auto& endpoint : description.settings[activeSetting].endpoints)
        pipes.push_back (new UsbPipe (*this, endpoint, activeSetting));
}

} // namespace kmdf::detail

namespace
{
    WDF_USB_PIPE_TYPE pipeType (usb::TransferType type)
    {
        switch (type)
        {
            case usb::TransferType::control:     return WdfUsbPipeTypeControl;
            case usb::TransferType::isochronous: return WdfUsbPipeTypeIsochronous;
            case usb::TransferType::bulk:        return WdfUsbPipeTypeBulk;
            case usb::TransferType::interrupt:   return WdfUsbPipeTypeInterrupt;
        }
        // Reached only for a value outside the enumeration. The switch has no default, so a
        // compiler can warn when a new transfer type is not handled.
        return WdfUsbPipeTypeInvalid;
    }

    /** Fills a structure whose Size the caller has checked; the rest of it is cleared as the
        framework clears it. */
    void describePipe (const UsbPipe& pipe, PWDF_USB_PIPE_INFORMATION info)
    {
        WDF_USB_PIPE_INFORMATION_INIT (info);
        info->MaximumPacketSize = pipe.endpoint.maxPacketSize;
        info->EndpointAddress = pipe.endpoint.address;
        info->Interval = pipe.endpoint.interval;
        info->SettingIndex = pipe.settingIndex;
        info->PipeType = pipeType (pipe.endpoint.type);
        // The same 1 MiB (1048576 bytes) is reported for each pipe, whatever its type or packet
        // size.
        info->MaximumTransferSize = 1024 * 1024;
    }
}

extern "C" {

NTSTATUS WdfUsbTargetDeviceCreateWithParameters (WDFDEVICE deviceHandle, PWDF_USB_DEVICE_CREATE_CONFIG config,
                                                 PWDF_OBJECT_ATTRIBUTES attributes, WDFUSBDEVICE* usbDevice)
{
    auto* device = lookupAs<Device> (deviceHandle, "WdfUsbTargetDeviceCreateWithParameters");
    if (device == nullptr || config == nullptr || usbDevice == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (! sizeMatches (config, "WdfUsbTargetDeviceCreateWithParameters") || ! sizeMatches (attributes, "WdfUsbTargetDeviceCreateWithParameters"))
        return STATUS_INFO_LENGTH_MISMATCH;
    if (config->USBDClientContractVersion != USBD_CLIENT_CONTRACT_VERSION_602)
        return STATUS_INVALID_PARAMETER;
    // The injected failure comes after the argument checks but before the attachment check, so it
    // can be tested with or without a device attached.
    if (auto injected = takeInjectedFailure (kmdf::InjectableCall::usbTargetDeviceCreate))
        return *injected;
    if (device->usb == nullptr || ! device->usb->isAttached())
        return STATUS_NO_SUCH_DEVICE;

    // The device remembers its USB target, and is also the default parent when the attributes name
    // none.
    device->usbDevice = new UsbDevice (*device, attributes);
    *usbDevice = device->usbDevice->handle<WDFUSBDEVICE>();
    return STATUS_SUCCESS;
}

void WdfUsbTargetDeviceGetDeviceDescriptor (WDFUSBDEVICE handle, PUSB_DEVICE_DESCRIPTOR descriptor)
{
    auto* usbDevice = lookupAs<UsbDevice> (handle, "WdfUsbTargetDeviceGetDeviceDescriptor");
    if (usbDevice == nullptr)
        return;
    // Only the vendor, product and release numbers come from the description; the other values set
    // here are fixed. Fields not set below, such as the class codes and string indexes, stay 0.
    const auto& description = usbDevice->device.usb->description();
    *descriptor = {};
    descriptor->bLength = sizeof (USB_DEVICE_DESCRIPTOR);
    descriptor->bDescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
    // The version is binary-coded decimal, so 0x0110 reads as USB 1.1.
    descriptor->bcdUSB = 0x0110;
    descriptor->bMaxPacketSize0 = 64;
    descriptor->idVendor = description.vendorId;
    descriptor->idProduct = description.productId;
    descriptor->bcdDevice = description.releaseNumber;
    descriptor->bNumConfigurations = 1;
}

NTSTATUS WdfUsbTargetDeviceSelectConfig (WDFUSBDEVICE handle, PWDF_OBJECT_ATTRIBUTES pipeAttributes, PWDF_USB_DEVICE_SELECT_CONFIG_PARAMS params)
{
    auto* usbDevice = lookupAs<UsbDevice> (handle, "WdfUsbTargetDeviceSelectConfig");
    if (usbDevice == nullptr || params == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (! sizeMatches (params, "WdfUsbTargetDeviceSelectConfig") || ! sizeMatches (pipeAttributes, "WdfUsbTargetDeviceSelectConfig"))
        return STATUS_INFO_LENGTH_MISMATCH;
    // Only the single-interface form is supported, because the results below are written to that
    // member of the Types union.
    if (params->Type != WdfUsbTargetDeviceSelectConfigTypeSingleInterface)
        return STATUS_INVALID_PARAMETER;

    auto& device = usbDevice->device;
    // The interface is found by the device's own interface number, since a composite device has
    // several and this driver serves one of them.
    const auto* description = device.usb->description().findInterface (device.interfaceNumber);
    if (description == nullptr || description->settings.empty())
        return STATUS_INVALID_DEVICE_REQUEST;

    // The composite parent configured the device; the function's configuration is its interface
    // in its first setting.
    const auto status = statusForUsbd (usbDevice->bus.selectAlternateSetting (*device.usb, device.interfaceNumber, 0));
    // Nothing has been replaced yet, so a failure on the bus leaves an earlier configuration and
    // its pipes in place.
    if (! NT_SUCCESS (status))
        return status;

    // Selecting the configuration again discards the previous interface object, so the driver must
    // use the new interface handle and fetch its pipes again.
    if (usbDevice->configuredInterface != nullptr)
        deleteObject (usbDevice->configuredInterface);
    usbDevice->configuredInterface = new UsbInterface (*usbDevice, *description);
    // The pipes are built from activeSetting, which has to agree with setting 0 just selected on
    // the bus.
    usbDevice->configuredInterface->rebuildPipes();

    params->Types.SingleInterface.ConfiguredUsbInterface = usbDevice->configuredInterface->handle<WDFUSBINTERFACE>();
    params->Types.SingleInterface.NumberConfiguredPipes = static_cast<UCHAR> (usbDevice->configuredInterface->pipes.size());
    return STATUS_SUCCESS;
}

NTSTATUS WdfUsbTargetDeviceRetrieveCurrentFrameNumber (WDFUSBDEVICE handle, PULONG currentFrameNumber)
{
    auto* usbDevice = lookupAs<UsbDevice> (handle, "WdfUsbTargetDeviceRetrieveCurrentFrameNumber");
    if (usbDevice == nullptr)
        return STATUS_INVALID_HANDLE;
    // Checked first, so a detached device gives an error and leaves the caller's value untouched.
    if (! usbDevice->device.usb->isAttached())
        return STATUS_NO_SUCH_DEVICE;
    *currentFrameNumber = usbDevice->bus.currentFrame();
    return STATUS_SUCCESS;
}

// A request may be formatted again only once it has come back: rewriting one in flight is a
// driver bug. Called with the request's mutex held.
static bool formatIsFree (Request& request)
{
    if (! request.inFlight)
        return true;

    kmdf::reportViolation (kmdf::Rule::requestReusedWhilePending, "format of a request in flight");
    return false;
}

NTSTATUS WdfUsbTargetDeviceFormatRequestForControlTransfer (WDFUSBDEVICE handle, WDFREQUEST requestHandle,
                                                            PWDF_USB_CONTROL_SETUP_PACKET setupPacket,
                                                            WDFMEMORY memoryHandle, PWDFMEMORY_OFFSET offset)
{
    auto* usbDevice = lookupAs<UsbDevice> (handle, "WdfUsbTargetDeviceFormatRequestForControlTransfer");
    auto* request = lookupAs<Request> (requestHandle, "WdfUsbTargetDeviceFormatRequestForControlTransfer");
    auto* memory = memoryHandle == nullptr ? nullptr : lookupAs<Memory> (memoryHandle, "WdfUsbTargetDeviceFormatRequestForControlTransfer");
    if (usbDevice == nullptr || request == nullptr || setupPacket == nullptr || memory == nullptr)
        return STATUS_INVALID_PARAMETER;

    // Without an offset the whole memory is used, and a BufferLength of 0 means the rest of it:
    // for 64 bytes and a BufferOffset of 16, the length becomes 48.
    const auto start = offset == nullptr ? 0 : offset->BufferOffset;
    const auto length = offset == nullptr || offset->BufferLength == 0 ? memory->size() - start : offset->BufferLength;
    // The range must lie inside the memory, and its length must fit the 16-bit wLength field of a
    // setup packet, so 65535 bytes is the most one control transfer can carry.
    if (start + length > memory->size() || length > 0xFFFF)
        return STATUS_INVALID_PARAMETER;

    // Held until the return, so the in-flight check and the rewriting of the format form one step.
    std::lock_guard lock (request->mutex);
    if (! formatIsFree (*request))
        return STATUS_INVALID_DEVICE_STATE;
    auto& format = request->format;
    // Cleared first so that nothing from an earlier format, such as the pipe of a URB, is left in
    // this one.
    format = {};
    format.type = Request::Format::Type::control;
    format.setup.bmRequestType = setupPacket->Packet.bm.Byte;
    format.setup.bRequest = setupPacket->Packet.bRequest;
    format.setup.wValue = setupPacket->Packet.wValue.Value;
    format.setup.wIndex = setupPacket->Packet.wIndex.Value;
    // wLength is taken from the memory range, not from the caller's packet, so the setup packet
    // and the buffer agree on the size.
    format.setup.wLength = static_cast<USHORT> (length);
    format.memory = memory;
    format.offset = start;
    format.length = length;
    return STATUS_SUCCESS;
}

NTSTATUS WdfUsbTargetDeviceCreateIsochUrb (WDFUSBDEVICE handle, PWDF_OBJECT_ATTRIBUTES attributes, ULONG numberOfIsochPackets,
                                           WDFMEMORY* urbMemory, PURB* urb)
{
    auto* usbDevice = lookupAs<UsbDevice> (handle, "WdfUsbTargetDeviceCreateIsochUrb");
    if (usbDevice == nullptr || numberOfIsochPackets == 0 || urbMemory == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (! sizeMatches (attributes, "WdfUsbTargetDeviceCreateIsochUrb"))
        return STATUS_INFO_LENGTH_MISMATCH;
    // The size covers the URB with room for one descriptor per packet, so it grows with
    // numberOfIsochPackets. The USB device is the default parent.
    auto* memory = new Memory (parentFrom (attributes, usbDevice), attributes, GET_ISO_URB_SIZE (numberOfIsochPackets));
    *urbMemory = memory->handle<WDFMEMORY>();
    // The URB pointer is optional and points into the memory object's buffer, so it must not be
    // used once that object is deleted.
    if (urb != nullptr)
        *urb = static_cast<PURB> (memory->buffer());
    return STATUS_SUCCESS;
}

BYTE WdfUsbInterfaceGetNumSettings (WDFUSBINTERFACE handle)
{
    auto* iface = lookupAs<UsbInterface> (handle, "WdfUsbInterfaceGetNumSettings");
    // Counts all the settings in the description, not just the active one. A refused handle gives
    // 0.
    return iface == nullptr ? 0 : static_cast<BYTE> (iface->description.settings.size());
}

void WdfUsbInterfaceGetDescriptor (WDFUSBINTERFACE handle, UCHAR settingIndex, PUSB_INTERFACE_DESCRIPTOR descriptor)
{
    *descriptor = {};
    auto* iface = lookupAs<UsbInterface> (handle, "WdfUsbInterfaceGetDescriptor");
    // The descriptor was cleared above, so a bad handle or index leaves it all zero and a caller
    // can tell from a bLength of 0. With two settings, index 1 is the last valid one.
    if (iface == nullptr || settingIndex >= iface->description.settings.size())
        return;
    // settingIndex is a position in the list, while the alternate setting number reported below
    // comes from the entry itself.
    const auto& setting = iface->description.settings[settingIndex];
    descriptor->bLength = sizeof (USB_INTERFACE_DESCRIPTOR);
    descriptor->bDescriptorType = USB_INTERFACE_DESCRIPTOR_TYPE;
    descriptor->bInterfaceNumber = setting.interfaceNumber;
    descriptor->bAlternateSetting = setting.alternateSetting;
    descriptor->bNumEndpoints = static_cast<UCHAR> (setting.endpoints.size());
    descriptor->bInterfaceClass = setting.interfaceClass;
    descriptor->bInterfaceSubClass = setting.interfaceSubClass;
    descriptor->bInterfaceProtocol = setting.interfaceProtocol;
}

void WdfUsbInterfaceGetEndpointInformation (WDFUSBINTERFACE handle, UCHAR settingIndex, UCHAR endpointIndex,
                                            PWDF_USB_PIPE_INFORMATION endpointInfo)
{
    if (! sizeMatches (endpointInfo, "WdfUsbInterfaceGetEndpointInformation"))
        return;
    // Initialised before the lookup, so a bad handle or index still leaves a cleared structure
    // with a valid Size.
    WDF_USB_PIPE_INFORMATION_INIT (endpointInfo);
    auto* iface = lookupAs<UsbInterface> (handle, "WdfUsbInterfaceGetEndpointInformation");
    if (iface == nullptr || settingIndex >= iface->description.settings.size()
        || endpointIndex >= iface->description.settings[settingIndex].endpoints.size())
        return;
    // Read from the description, so endpoints of a setting that is not active can be examined too.
    // No pipe exists for those, which is why describePipe cannot be used here.
    const auto& endpoint = iface->description.settings[settingIndex].endpoints[endpointIndex];
    endpointInfo->MaximumPacketSize = endpoint.maxPacketSize;
    endpointInfo->EndpointAddress = endpoint.address;
    endpointInfo->Interval = endpoint.interval;
    endpointInfo->SettingIndex = settingIndex;
    endpointInfo->PipeType = pipeType (endpoint.type);
    endpointInfo->MaximumTransferSize = 1024 * 1024;
}

BYTE WdfUsbInterfaceGetNumConfiguredPipes (WDFUSBINTERFACE handle)
{
    auto* iface = lookupAs<UsbInterface> (handle, "WdfUsbInterfaceGetNumConfiguredPipes");
    // Counts the pipes of the active setting only, which may be none if that setting has no
    // endpoints.
    return iface == nullptr ? 0 : static_cast<BYTE> (iface->pipes.size());
}

// Switches the interface to another alternate setting and rebuilds its pipes. Even choosing the
// setting that is already active replaces them, so the driver must fetch its pipe handles again
// after each success.
NTSTATUS WdfUsbInterfaceSelectSetting (WDFUSBINTERFACE handle, PWDF_OBJECT_ATTRIBUTES pipeAttributes, PWDF_USB_INTERFACE_SELECT_SETTING_PARAMS params)
{
    auto* iface = lookupAs<UsbInterface> (handle, "WdfUsbInterfaceSelectSetting");
    if (iface == nullptr || params == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (! sizeMatches (params, "WdfUsbInterfaceSelectSetting") || ! sizeMatches (pipeAttributes, "WdfUsbInterfaceSelectSetting"))
        return STATUS_INFO_LENGTH_MISMATCH;
    if (params->Type != WdfUsbInterfaceSelectSettingTypeSetting)
        return STATUS_INVALID_PARAMETER;
    const auto index = params->Types.Interface.SettingIndex;
    // Checked before the bus is asked, because rebuildPipes later uses the index to read settings
    // without a check of its own.
    if (index >= iface->description.settings.size())
        return STATUS_INVALID_PARAMETER;

    // Selecting a setting may wait for the bus, so the caller must be in a state where waiting is
    // allowed.
    checkMayWait ("WdfUsbInterfaceSelectSetting");
    auto& device = iface->device;
    const auto status = statusForUsbd (device.bus.selectAlternateSetting (*device.device.usb, iface->description.number, index));
    if (! NT_SUCCESS (status))
        return status;
    // Stored only after the bus has accepted the setting. On failure the old setting and its pipes
    // stay in use.
    iface->activeSetting = index;
    iface->rebuildPipes();
    return STATUS_SUCCESS;
}

WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe (WDFUSBINTERFACE handle, UCHAR pipeIndex, PWDF_USB_PIPE_INFORMATION pipeInfo)
{
    auto* iface = lookupAs<UsbInterface> (handle, "WdfUsbInterfaceGetConfiguredPipe");
    // The index counts the pipes of the active setting: with three pipes, 0 to 2 are valid and 3
    // returns null.
    if (iface == nullptr || pipeIndex >= iface->pipes.size() || ! sizeMatches (pipeInfo, "WdfUsbInterfaceGetConfiguredPipe"))
        return nullptr;
    auto* pipe = iface->pipes[pipeIndex];
    // The information is optional, so a caller that only wants the handle may pass null.
    if (pipeInfo != nullptr)
        describePipe (*pipe, pipeInfo);
    return pipe->handle<WDFUSBPIPE>();
}

WDFIOTARGET WdfUsbTargetDeviceGetIoTarget (WDFUSBDEVICE handle)
{
    auto* usbDevice = lookupAs<UsbDevice> (handle, "WdfUsbTargetDeviceGetIoTarget");
    // The device is itself an I/O target, so this is the same object under another handle type and
    // not a second one to delete.
    return usbDevice == nullptr ? nullptr : usbDevice->handle<WDFIOTARGET>();
}

WDFIOTARGET WdfUsbTargetPipeGetIoTarget (WDFUSBPIPE handle)
{
    auto* pipe = lookupAs<UsbPipe> (handle, "WdfUsbTargetPipeGetIoTarget");
    // As with the device, the pipe is its own I/O target, so the handle lasts only until the pipes
    // are rebuilt.
    return pipe == nullptr ? nullptr : pipe->handle<WDFIOTARGET>();
}

BOOLEAN WdfUsbTargetPipeIsOutEndpoint (WDFUSBPIPE handle)
{
    auto* pipe = lookupAs<UsbPipe> (handle, "WdfUsbTargetPipeIsOutEndpoint");
    // FALSE covers both an IN endpoint and a refused handle.
    return pipe != nullptr && ! pipe->endpoint.isIn();
}

void WdfUsbTargetPipeGetInformation (WDFUSBPIPE handle, PWDF_USB_PIPE_INFORMATION pipeInformation)
{
    auto* pipe = lookupAs<UsbPipe> (handle, "WdfUsbTargetPipeGetInformation");
    if (pipe != nullptr && sizeMatches (pipeInformation, "WdfUsbTargetPipeGetInformation"))
        describePipe (*pipe, pipeInformation);
}

USBD_PIPE_HANDLE WdfUsbTargetPipeWdmGetPipeHandle (WDFUSBPIPE handle)
{
    auto* pipe = lookupAs<UsbPipe> (handle, "WdfUsbTargetPipeWdmGetPipeHandle");
    // The pipe's address serves as the USBD handle, and a refused handle gives null. The value
    // loses its meaning when rebuildPipes deletes the pipe, so it must not be kept across a change
    // of setting.
    return reinterpret_cast<USBD_PIPE_HANDLE> (pipe);
}

NTSTATUS WdfUsbTargetPipeFormatRequestForUrb (WDFUSBPIPE handle, WDFREQUEST requestHandle, WDFMEMORY urbMemory, PWDFMEMORY_OFFSET offset)
{
    auto* pipe = lookupAs<UsbPipe> (handle, "WdfUsbTargetPipeFormatRequestForUrb");
    auto* request = lookupAs<Request> (requestHandle, "WdfUsbTargetPipeFormatRequestForUrb");
    auto* memory = lookupAs<Memory> (urbMemory, "WdfUsbTargetPipeFormatRequestForUrb");
    if (pipe == nullptr || request == nullptr || memory == nullptr)
        return STATUS_INVALID_PARAMETER;
    const auto start = offset == nullptr ? 0 : offset->BufferOffset;
    // Only the header has to fit here, since the size of the rest depends on which kind of URB the
    // header announces.
    if (start + sizeof (struct _URB_HEADER) > memory->size())
        return STATUS_INVALID_PARAMETER;

    // Held until the return, as for a control transfer, so the check and the rewriting cannot be
    // separated.
    std::lock_guard lock (request->mutex);
    if (! formatIsFree (*request))
        return STATUS_INVALID_DEVICE_STATE;
    auto& format = request->format;
    format = {};
    format.type = Request::Format::Type::urb;
    format.memory = memory;
    format.offset = start;
    // The request keeps the address of this pipe, so it has to be formatted again with a new pipe
    // after a change of setting. The length is not set, because the URB describes its own
    // transfer.
    format.pipe = pipe;
    return STATUS_SUCCESS;
}

} // extern "C"
