/* The unit's interface 2: binding checks, alternate settings, and the latency request. */

#include "Private.h"

/* Writes *model only when it returns TRUE; on an unlisted product id the caller's variable stays
   unset and must not be read. */
static BOOLEAN ModelFromProductId (USHORT productId, DeviceModel* model)
{
    switch (productId)
    {
    case QTAVO_PRODUCT_ID_METRAXA:  *model = DEVICE_MODEL_METRAXA;  return TRUE;
    case QTAVO_PRODUCT_ID_OSTRO_II: *model = DEVICE_MODEL_OSTRO_II; return TRUE;
    case QTAVO_PRODUCT_ID_KAVEL:    *model = DEVICE_MODEL_KAVEL;    return TRUE;
    default:                        return FALSE;
    }
}

/* settingIndex serves both as the position in the framework's list and as the expected
   bAlternateSetting, so a setting must sit at the index equal to its own number.
   SelectAlternateSetting relies on this when it passes the same constants as indexes. Class 0xFF
   is the vendor-specific class. */
static BOOLEAN SettingMatches (WDFUSBINTERFACE usbInterface, UCHAR settingIndex, UCHAR endpoints)
{
    USB_INTERFACE_DESCRIPTOR descriptor;

    WdfUsbInterfaceGetDescriptor (usbInterface, settingIndex, &descriptor);
    return descriptor.bInterfaceNumber == QTAVO_STREAM_INTERFACE
           && descriptor.bAlternateSetting == settingIndex
           && descriptor.bNumEndpoints == endpoints
           && descriptor.bInterfaceClass == 0xFF;
}

/* The tests run left to right: the handle is checked before it is used, and the count of two
   before the settings are asked for by index. The last test looks at the setting now selected, not
   at a descriptor: no configured pipe means the interface still stands in its idle setting. */
static BOOLEAN InterfaceIsStreamInterface (WDFUSBINTERFACE usbInterface)
{
    return usbInterface != NULL
           && WdfUsbInterfaceGetNumSettings (usbInterface) == 2
           && SettingMatches (usbInterface, QTAVO_STREAM_ALT_IDLE, 0)
           && SettingMatches (usbInterface, QTAVO_STREAM_ALT_STREAMING, 1)
           && WdfUsbInterfaceGetNumConfiguredPipes (usbInterface) == 0;
}

/* Must run at an IRQL where paged code may run. It can be called again on the same context: the
   USB target is kept, while the descriptor check, the configuration and the interface check are
   done anew each time. */
NTSTATUS ConfigureUsbDevice (WDFDEVICE device, PDEVICE_CONTEXT deviceContext)
{
    WDF_USB_DEVICE_CREATE_CONFIG createConfig;
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS configParams;
    USB_DEVICE_DESCRIPTOR deviceDescriptor;
    DeviceModel model;
    NTSTATUS status;

    PAGED_CODE ();

    /* The target is created once, as a child of the device object, and reused by later calls;
       creating it again would overwrite the handle held here. */
    if (deviceContext->usbDevice == NULL)
    {
        WDF_USB_DEVICE_CREATE_CONFIG_INIT (&createConfig, USBD_CLIENT_CONTRACT_VERSION_602);
        status = WdfUsbTargetDeviceCreateWithParameters (device, &createConfig, WDF_NO_OBJECT_ATTRIBUTES,
                                                         &deviceContext->usbDevice);
        if (!NT_SUCCESS (status))
        {
            return status;
        }
    }

    WdfUsbTargetDeviceGetDeviceDescriptor (deviceContext->usbDevice, &deviceDescriptor);
    /* The vendor is tested first, and model is written only if the product is known too, so past
       this block it holds a value. */
    if (deviceDescriptor.idVendor != QTAVO_VENDOR_ID || !ModelFromProductId (deviceDescriptor.idProduct, &model))
    {
        TraceLoggingWrite (QTavoTraceProvider, "DeviceRefused", TraceLoggingHexUInt16 (deviceDescriptor.idProduct, "ProductId"));
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }

    /* Both fields must be set before PublishUnitWords, which copies them from the context. This
       happens before the configuration is selected, so the words stand in the block even if a
       later step fails. */
    deviceContext->modelIndex = (ULONG) model;
    deviceContext->firmwareVersion = QTAVO_FIRMWARE_VERSION_FROM_BCD (deviceDescriptor.bcdDevice);
    PublishUnitWords (deviceContext);

    /* Cleared first so that a failed selection leaves no handle from an earlier call;
       SelectAlternateSetting then answers STATUS_INVALID_DEVICE_STATE. */
    deviceContext->usbInterface = NULL;
    deviceContext->isochPipe = NULL;
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE (&configParams);
    status = WdfUsbTargetDeviceSelectConfig (deviceContext->usbDevice, WDF_NO_OBJECT_ATTRIBUTES, &configParams);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    deviceContext->usbInterface = configParams.Types.SingleInterface.ConfiguredUsbInterface;
    if (!InterfaceIsStreamInterface (deviceContext->usbInterface))
    {
        /* The handle was stored before the check, so a refused interface has to be taken out again
           or SelectAlternateSetting would accept it. */
        deviceContext->usbInterface = NULL;
        TraceLoggingWrite (QTavoTraceProvider, "DeviceRefused", TraceLoggingHexUInt16 (deviceDescriptor.idProduct, "ProductId"));
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    return STATUS_SUCCESS;
}

/* Any client that maps the block may write over these words: they are written again wherever a
   client reads them next, when it maps the block and when a stream's owner goes. */
void PublishUnitWords (PDEVICE_CONTEXT deviceContext)
{
    /* The values come from the device context and are not read back from the block, so a client's
       overwrite is replaced rather than kept. */
    BlockWrite (&deviceContext->sharedBlock->modelIndex, deviceContext->modelIndex);
    BlockWrite (&deviceContext->sharedBlock->firmwareVersion, deviceContext->firmwareVersion);
}

/* After a successful switch to the streaming setting the caller has to look the pipe up again with
   FindStreamPipe, as isochPipe is NULL from here on. */
NTSTATUS SelectAlternateSetting (PDEVICE_CONTEXT deviceContext, UCHAR settingIndex)
{
    WDF_USB_INTERFACE_SELECT_SETTING_PARAMS params;

    if (deviceContext->usbInterface == NULL)
    {
        return STATUS_INVALID_DEVICE_STATE;
    }
    /* Pipe handles belong to the setting being left and end with it. Clearing before the call
       means isochPipe is NULL even when the selection fails. */
    deviceContext->isochPipe = NULL;
    WDF_USB_INTERFACE_SELECT_SETTING_PARAMS_INIT_SETTING (&params, settingIndex);
    return WdfUsbInterfaceSelectSetting (deviceContext->usbInterface, WDF_NO_OBJECT_ATTRIBUTES, &params);
}

/* Searches the pipes of the setting now selected, so it finds nothing while the idle setting,
   which has no endpoint, is active. usbInterface must not be NULL here, as it is used without a
   check. The handle is only returned; storing it in isochPipe is up to the caller. */
WDFUSBPIPE FindStreamPipe (PDEVICE_CONTEXT deviceContext)
{
    WDF_USB_PIPE_INFORMATION pipeInfo;
    WDFUSBPIPE pipe;
    BYTE count = WdfUsbInterfaceGetNumConfiguredPipes (deviceContext->usbInterface);
    BYTE index;

    for (index = 0; index < count; ++index)
    {
        WDF_USB_PIPE_INFORMATION_INIT (&pipeInfo);
        pipe = WdfUsbInterfaceGetConfiguredPipe (deviceContext->usbInterface, index, &pipeInfo);
        /* Type, address and direction must all fit, so a pipe with the right address but another
           transfer type is passed over. */
        if (pipe != NULL && pipeInfo.PipeType == WdfUsbPipeTypeIsochronous
            && pipeInfo.EndpointAddress == QTAVO_STREAM_ENDPOINT && WdfUsbTargetPipeIsOutEndpoint (pipe))
        {
            return pipe;
        }
    }
    return NULL;
}

/* Asks the unit for its latency with a vendor control transfer and waits for the answer, so the
   caller must be at PASSIVE_LEVEL. The bytes go straight into outputMemory, which must have room
   for QTAVO_LATENCY_ANSWER_LENGTH of them. A stall is reported as STATUS_NOT_SUPPORTED and an
   answer of another length as STATUS_DEVICE_DATA_ERROR; other failures keep their own status. */
NTSTATUS ReadDeviceLatency (PDEVICE_CONTEXT deviceContext, WDFMEMORY outputMemory)
{
    WDF_USB_CONTROL_SETUP_PACKET setupPacket;
    WDF_REQUEST_SEND_OPTIONS sendOptions;
    WDF_REQUEST_COMPLETION_PARAMS completionParams;
    WDFMEMORY_OFFSET transferOffset;
    WDFREQUEST controlRequest;
    NTSTATUS status;

    /* The request is the function's own; once it exists, each path runs down to the
       WdfObjectDelete at the end, which is why the later steps nest instead of returning early. */
    status = WdfRequestCreate (WDF_NO_OBJECT_ATTRIBUTES, WdfUsbTargetDeviceGetIoTarget (deviceContext->usbDevice),
                               &controlRequest);
    if (!NT_SUCCESS (status))
    {
        return status;
    }

    WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR (&setupPacket, BmRequestDeviceToHost, BmRequestToInterface,
                                              QTAVO_LATENCY_REQUEST, QTAVO_LATENCY_REQUEST_VALUE,
                                              QTAVO_LATENCY_REQUEST_INDEX);
    transferOffset.BufferOffset = 0;
    /* Limits the transfer to the answer's length even if outputMemory is larger. */
    transferOffset.BufferLength = QTAVO_LATENCY_ANSWER_LENGTH;
    status = WdfUsbTargetDeviceFormatRequestForControlTransfer (deviceContext->usbDevice, controlRequest, &setupPacket,
                                                                outputMemory, &transferOffset);
    if (NT_SUCCESS (status))
    {
        /* Allocating the timer beforehand keeps the send with a timeout from failing later for
           lack of memory. */
        status = WdfRequestAllocateTimer (controlRequest);
    }

    if (NT_SUCCESS (status))
    {
        WDF_REQUEST_SEND_OPTIONS_INIT (&sendOptions, WDF_REQUEST_SEND_OPTION_SYNCHRONOUS);
        WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT (&sendOptions, WDF_REL_TIMEOUT_IN_MS (QTAVO_CONTROL_TIMEOUT_MS));
        /* With the synchronous option the call returns after the transfer has completed or timed
           out. TRUE says only that the request reached the target; the outcome is in the request's
           status. */
        if (WdfRequestSend (controlRequest, WdfUsbTargetDeviceGetIoTarget (deviceContext->usbDevice), &sendOptions))
        {
            status = WdfRequestGetStatus (controlRequest);
            WDF_REQUEST_COMPLETION_PARAMS_INIT (&completionParams);
            WdfRequestGetCompletionParams (controlRequest, &completionParams);
            if (completionParams.Type == WdfRequestTypeUsb && completionParams.Parameters.Usb.Completion != NULL)
            {
                const USBD_STATUS usbdStatus = completionParams.Parameters.Usb.Completion->UsbdStatus;
                /* A stall is how a USB device turns down a control request it does not support.
                   This is tested before the general status so that callers can tell it from a
                   transfer that went wrong. */
                if (usbdStatus == USBD_STATUS_STALL_PID || usbdStatus == USBD_STATUS_ENDPOINT_HALTED)
                {
                    status = STATUS_NOT_SUPPORTED;
                }
                else if (NT_SUCCESS (status)
                         && completionParams.Parameters.Usb.Completion->Parameters.DeviceControlTransfer.Length
                                != QTAVO_LATENCY_ANSWER_LENGTH)
                {
                    /* A short answer still counts as a successful transfer in USB, so the length
                       needs its own test. It is made only on success, which leaves a timeout or
                       other error status as it was. */
                    status = STATUS_DEVICE_DATA_ERROR;
                }
            }
        }
        else
        {
            /* The request never went out; its status holds the reason. */
            status = WdfRequestGetStatus (controlRequest);
        }
    }

    WdfObjectDelete (controlRequest);
    return status;
}
