/* Pipe types, pipe policies and descriptors of the WinUSB calls. */
#ifndef QTAVO_WIN32_WINUSBIO_H
#define QTAVO_WIN32_WINUSBIO_H

#include <windows.h>

/* Policy numbers, not flags: 0x03 is the timeout, not the two before it combined.
   WinUsb_SetPipePolicy takes one per call. */
#define SHORT_PACKET_TERMINATE  0x01u
#define AUTO_CLEAR_STALL        0x02u
/* The value is a ULONG in milliseconds, and zero waits without limit. */
#define PIPE_TRANSFER_TIMEOUT   0x03u
#define IGNORE_SHORT_PACKETS    0x04u
#define ALLOW_PARTIAL_READS     0x05u
#define AUTO_FLUSH              0x06u
#define RAW_IO                  0x07u
#define MAXIMUM_TRANSFER_SIZE   0x08u
#define RESET_PIPE_ON_RESUME    0x09u

/* Same numbering as usb::TransferType and the type bits of bmAttributes. */
typedef enum _USBD_PIPE_TYPE
{
    UsbdPipeTypeControl = 0,
    UsbdPipeTypeIsochronous = 1,
    UsbdPipeTypeBulk = 2,
    UsbdPipeTypeInterrupt = 3
} USBD_PIPE_TYPE;

#pragma pack(push, 1)
/* usbdescriptors.h defines the same structure, so one source file cannot include both headers. */
typedef struct _USB_INTERFACE_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
} USB_INTERFACE_DESCRIPTOR, *PUSB_INTERFACE_DESCRIPTOR;
#pragma pack(pop)

typedef struct _WINUSB_PIPE_INFORMATION
{
    USBD_PIPE_TYPE PipeType;
    /* The endpoint address including its direction bit, as the pipe calls expect it. */
    UCHAR PipeId;
    USHORT MaximumPacketSize;
    UCHAR Interval;
} WINUSB_PIPE_INFORMATION, *PWINUSB_PIPE_INFORMATION;

#endif /* QTAVO_WIN32_WINUSBIO_H */
