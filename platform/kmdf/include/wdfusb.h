/* The framework's USB target objects: the device, its interface settings and pipes. */
#ifndef QTAVO_WDFUSB_H
#define QTAVO_WDFUSB_H

#include "usb.h"
#include "wdf.h"

/* Lets a driver set up a USB device and move data through it. The device object is created first,
   then a configuration is selected, which yields the interface; choosing an alternate setting on
   that interface yields the pipes. Transfers are formatted into a request from wdfrequest.h and
   then sent to the I/O target of the device or pipe. Choosing another setting replaces the pipes,
   so anything derived from a pipe has to be fetched again afterwards. */
KX_BEGIN_DECLS

#define USBD_CLIENT_CONTRACT_VERSION_INVALID 0xFFFFFFFFu
#define USBD_CLIENT_CONTRACT_VERSION_602     0x00000602u

typedef struct _WDF_USB_DEVICE_CREATE_CONFIG
{
    ULONG Size;
    ULONG USBDClientContractVersion;
} WDF_USB_DEVICE_CREATE_CONFIG, *PWDF_USB_DEVICE_CREATE_CONFIG;

FORCEINLINE void WDF_USB_DEVICE_CREATE_CONFIG_INIT (PWDF_USB_DEVICE_CREATE_CONFIG config, ULONG contractVersion)
{
    memset (config, 0, sizeof (*config));
    config->Size = sizeof (*config);
    config->USBDClientContractVersion = contractVersion;
}

typedef enum _WDF_USB_DEVICE_SELECT_CONFIG_TYPE
{
    WdfUsbTargetDeviceSelectConfigTypeInvalid = 0,
    WdfUsbTargetDeviceSelectConfigTypeDeconfig = 1,
    WdfUsbTargetDeviceSelectConfigTypeSingleInterface = 2
} WDF_USB_DEVICE_SELECT_CONFIG_TYPE;

typedef struct _WDF_USB_DEVICE_SELECT_CONFIG_PARAMS
{
    ULONG Size;
    WDF_USB_DEVICE_SELECT_CONFIG_TYPE Type;
    union
    {
        struct
        {
            /* This and the interface handle are results: the INIT helper leaves them zero and a
               successful WdfUsbTargetDeviceSelectConfig fills them in. */
            UCHAR NumberConfiguredPipes;
            WDFUSBINTERFACE ConfiguredUsbInterface;
        } SingleInterface;
    } Types;
} WDF_USB_DEVICE_SELECT_CONFIG_PARAMS, *PWDF_USB_DEVICE_SELECT_CONFIG_PARAMS;

FORCEINLINE void WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE (PWDF_USB_DEVICE_SELECT_CONFIG_PARAMS params)
{
    memset (params, 0, sizeof (*params));
    params->Size = sizeof (*params);
    params->Type = WdfUsbTargetDeviceSelectConfigTypeSingleInterface;
}

typedef enum _WDF_USB_INTERFACE_SELECT_SETTING_TYPE
{
    WdfUsbInterfaceSelectSettingTypeDescriptor = 0x10,
    WdfUsbInterfaceSelectSettingTypeSetting = 0x11
} WDF_USB_INTERFACE_SELECT_SETTING_TYPE;

typedef struct _WDF_USB_INTERFACE_SELECT_SETTING_PARAMS
{
    ULONG Size;
    WDF_USB_INTERFACE_SELECT_SETTING_TYPE Type;
    union { struct { UCHAR SettingIndex; } Interface; } Types;
} WDF_USB_INTERFACE_SELECT_SETTING_PARAMS, *PWDF_USB_INTERFACE_SELECT_SETTING_PARAMS;

FORCEINLINE void WDF_USB_INTERFACE_SELECT_SETTING_PARAMS_INIT_SETTING (PWDF_USB_INTERFACE_SELECT_SETTING_PARAMS params, UCHAR settingIndex)
{
    memset (params, 0, sizeof (*params));
    params->Size = sizeof (*params);
    /* Type tells which way the setting is chosen; this value makes Types.Interface.SettingIndex
       the one that counts. */
    params->Type = WdfUsbInterfaceSelectSettingTypeSetting;
    params->Types.Interface.SettingIndex = settingIndex;
}

typedef enum _WDF_USB_PIPE_TYPE
{
    WdfUsbPipeTypeInvalid = 0,
    WdfUsbPipeTypeControl,
    WdfUsbPipeTypeIsochronous,
    WdfUsbPipeTypeBulk,
    WdfUsbPipeTypeInterrupt
} WDF_USB_PIPE_TYPE;

typedef struct _WDF_USB_PIPE_INFORMATION
{
    ULONG Size;
    ULONG MaximumPacketSize;
    /* Bit 7 gives the direction and the low four bits the endpoint number: 0x81 is IN endpoint 1,
       0x01 is OUT endpoint 1. */
    UCHAR EndpointAddress;
    UCHAR Interval;
    UCHAR SettingIndex;
    WDF_USB_PIPE_TYPE PipeType;
    ULONG MaximumTransferSize;
} WDF_USB_PIPE_INFORMATION, *PWDF_USB_PIPE_INFORMATION;

/* Prepares the structure for the calls that fill it, such as WdfUsbTargetPipeGetInformation. Until
   then the zeroed PipeType is WdfUsbPipeTypeInvalid. */
FORCEINLINE void WDF_USB_PIPE_INFORMATION_INIT (PWDF_USB_PIPE_INFORMATION info)
{
    memset (info, 0, sizeof (*info));
    info->Size = sizeof (*info);
}

/* These values are shifted straight into the request type byte of a setup packet, so they must
   keep the numbers the USB specification gives them. */
typedef enum _WDF_USB_BMREQUEST_DIRECTION { BmRequestHostToDevice = 0, BmRequestDeviceToHost = 1 } WDF_USB_BMREQUEST_DIRECTION;
typedef enum _WDF_USB_BMREQUEST_TYPE { BmRequestStandard = 0, BmRequestClass = 1, BmRequestVendor = 2 } WDF_USB_BMREQUEST_TYPE;
typedef enum _WDF_USB_BMREQUEST_RECIPIENT
{
    BmRequestToDevice = 0, BmRequestToInterface = 1, BmRequestToEndpoint = 2, BmRequestToOther = 3
} WDF_USB_BMREQUEST_RECIPIENT;

/* Both views cover the same 8 bytes. The fields take 1 + 1 + 2 + 2 + 2 bytes with the 16-bit ones
   at offsets 2, 4 and 6, so there is no padding. USB sends those low byte first, which matches
   memory on a little-endian processor. */
typedef union _WDF_USB_CONTROL_SETUP_PACKET
{
    struct
    {
        union { UCHAR Byte; } bm;
        UCHAR bRequest;
        union { USHORT Value; } wValue;
        union { USHORT Value; } wIndex;
        USHORT wLength;
    } Packet;
    struct { UCHAR Bytes[8]; } Generic;
} WDF_USB_CONTROL_SETUP_PACKET, *PWDF_USB_CONTROL_SETUP_PACKET;

FORCEINLINE void WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR (PWDF_USB_CONTROL_SETUP_PACKET packet,
                                                           WDF_USB_BMREQUEST_DIRECTION direction,
                                                           WDF_USB_BMREQUEST_RECIPIENT recipient,
                                                           UCHAR request, USHORT value, USHORT index)
{
    /* Also leaves wLength at 0, as the helper has no parameter for it. */
    memset (packet, 0, sizeof (*packet));
    /* Direction goes in bit 7, the type in bits 5 and 6, the recipient in the low bits. A vendor
       read from an interface is 0x80 | 0x40 | 0x01 = 0xC1; a vendor write to the device is 0x40. */
    packet->Packet.bm.Byte = (UCHAR) ((direction << 7) | (BmRequestVendor << 5) | recipient);
    packet->Packet.bRequest = request;
    packet->Packet.wValue.Value = value;
    packet->Packet.wIndex.Value = index;
}

typedef enum _WDF_USB_REQUEST_TYPE
{
    WdfUsbRequestTypeInvalid = 0,
    WdfUsbRequestTypeNoFormat,
    WdfUsbRequestTypeDeviceString,
    WdfUsbRequestTypeDeviceControlTransfer,
    WdfUsbRequestTypeDeviceUrb,
    WdfUsbRequestTypePipeWrite,
    WdfUsbRequestTypePipeRead,
    WdfUsbRequestTypePipeAbort,
    WdfUsbRequestTypePipeReset,
    WdfUsbRequestTypePipeUrb
} WDF_USB_REQUEST_TYPE;

typedef struct _WDF_USB_REQUEST_COMPLETION_PARAMS
{
    /* The USB stack's own status, which can tell apart errors that the NTSTATUS in IoStatus
       reports alike. */
    USBD_STATUS UsbdStatus;
    /* Selects the member of Parameters to read. Pipe abort and pipe reset have no member, as they
       carry no data. */
    WDF_USB_REQUEST_TYPE Type;
    union
    {
        struct { WDFMEMORY Buffer; USHORT LangID; UCHAR StringIndex; UCHAR RequiredSize; } DeviceString;
        /* Length is the number of bytes transferred, which may be less than was asked for, so use
           it and not the buffer size when reading data. */
        struct { WDFMEMORY Buffer; size_t Length; size_t Offset; } DeviceControlTransfer;
        struct { WDFMEMORY Buffer; } DeviceUrb;
        struct { WDFMEMORY Buffer; size_t Length; size_t Offset; } PipeWrite;
        struct { WDFMEMORY Buffer; size_t Length; size_t Offset; } PipeRead;
        /* Gives just the memory object. Results for single isochronous packets are in the URB
           inside it, reached with WdfMemoryGetBuffer. */
        struct { WDFMEMORY Buffer; } PipeUrb;
    } Parameters;
} WDF_USB_REQUEST_COMPLETION_PARAMS, *PWDF_USB_REQUEST_COMPLETION_PARAMS;

NTSTATUS WdfUsbTargetDeviceCreateWithParameters (WDFDEVICE device, PWDF_USB_DEVICE_CREATE_CONFIG config,
                                                 PWDF_OBJECT_ATTRIBUTES attributes, WDFUSBDEVICE* usbDevice);
void     WdfUsbTargetDeviceGetDeviceDescriptor (WDFUSBDEVICE usbDevice, PUSB_DEVICE_DESCRIPTOR descriptor);
/* Comes before any work with pipes: the interface handle that the pipe calls need is returned in
   params. */
NTSTATUS WdfUsbTargetDeviceSelectConfig (WDFUSBDEVICE usbDevice, PWDF_OBJECT_ATTRIBUTES pipeAttributes,
                                         PWDF_USB_DEVICE_SELECT_CONFIG_PARAMS params);
/* The bus moves on while the call returns, so a start frame computed from this number needs some
   frames of margin. A frame lasts 1 ms. */
NTSTATUS WdfUsbTargetDeviceRetrieveCurrentFrameNumber (WDFUSBDEVICE usbDevice, PULONG currentFrameNumber);
/* Only prepares the request; nothing reaches the device until WdfRequestSend, with the target from
   WdfUsbTargetDeviceGetIoTarget. The transfer memory must stay valid until completion. */
NTSTATUS WdfUsbTargetDeviceFormatRequestForControlTransfer (WDFUSBDEVICE usbDevice, WDFREQUEST request,
                                                            PWDF_USB_CONTROL_SETUP_PACKET setupPacket,
                                                            WDFMEMORY transferMemory, PWDFMEMORY_OFFSET transferOffset);
/* A framework memory object holding an isochronous URB with room for numberOfIsochPackets. */
NTSTATUS WdfUsbTargetDeviceCreateIsochUrb (WDFUSBDEVICE usbDevice, PWDF_OBJECT_ATTRIBUTES attributes,
                                           ULONG numberOfIsochPackets, WDFMEMORY* urbMemory, PURB* urb);

BYTE     WdfUsbInterfaceGetNumSettings (WDFUSBINTERFACE usbInterface);
/* Works for settings that are not selected, so a driver can compare them first. The descriptor's
   bNumEndpoints bounds endpointIndex for the endpoint query below. */
void     WdfUsbInterfaceGetDescriptor (WDFUSBINTERFACE usbInterface, UCHAR settingIndex, PUSB_INTERFACE_DESCRIPTOR descriptor);
/* An endpoint of any alternate setting, selected or not. */
void     WdfUsbInterfaceGetEndpointInformation (WDFUSBINTERFACE usbInterface, UCHAR settingIndex, UCHAR endpointIndex,
                                                PWDF_USB_PIPE_INFORMATION endpointInfo);
/* Counts pipes of the current setting and may be 0, since an alternate setting without endpoints
   is legal in USB. */
BYTE     WdfUsbInterfaceGetNumConfiguredPipes (WDFUSBINTERFACE usbInterface);
/* Replaces the interface's pipes: pipes of the previous setting are stopped, their requests
   cancelled, and their handles become invalid. */
NTSTATUS WdfUsbInterfaceSelectSetting (WDFUSBINTERFACE usbInterface, PWDF_OBJECT_ATTRIBUTES pipesAttributes,
                                       PWDF_USB_INTERFACE_SELECT_SETTING_PARAMS params);
/* pipeIndex starts at 0 and stays below WdfUsbInterfaceGetNumConfiguredPipes. Fetch the handles
   again after each change of setting. */
WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe (WDFUSBINTERFACE usbInterface, UCHAR pipeIndex, PWDF_USB_PIPE_INFORMATION pipeInfo);

WDFIOTARGET      WdfUsbTargetDeviceGetIoTarget (WDFUSBDEVICE usbDevice);
/* Each pipe has a target of its own, so one stream can be stopped and drained with WdfIoTargetStop
   while control transfers continue on the device's target. */
WDFIOTARGET      WdfUsbTargetPipeGetIoTarget (WDFUSBPIPE pipe);
BOOLEAN          WdfUsbTargetPipeIsOutEndpoint (WDFUSBPIPE pipe);
void             WdfUsbTargetPipeGetInformation (WDFUSBPIPE pipe, PWDF_USB_PIPE_INFORMATION pipeInformation);
/* This handle goes into a URB the driver builds itself. It belongs to the current setting, so a
   URB kept across a change of setting needs the new pipe's handle. */
USBD_PIPE_HANDLE WdfUsbTargetPipeWdmGetPipeHandle (WDFUSBPIPE pipe);
/* The URB must be filled in before the send. As with control transfers, this call formats the
   request and WdfRequestSend starts it, here on the pipe's target. */
NTSTATUS WdfUsbTargetPipeFormatRequestForUrb (WDFUSBPIPE pipe, WDFREQUEST request, WDFMEMORY urbMemory,
                                              PWDFMEMORY_OFFSET urbMemoryOffset);

KX_END_DECLS

#endif /* QTAVO_WDFUSB_H */
