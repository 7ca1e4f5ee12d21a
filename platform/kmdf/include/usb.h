/*
    USB request blocks: what kernel-mode clients hand to the USB stack for transfers the framework
    does not format itself (here: isochronous transfers), with the stack's status codes.
*/
#ifndef QTAVO_USB_H
#define QTAVO_USB_H

#include "wdm.h"
#include "usbdescriptors.h"
#include "usbdstatus.h"

KX_BEGIN_DECLS

typedef struct USBD_PIPE_HANDLE__* USBD_PIPE_HANDLE;

#define URB_FUNCTION_ISOCH_TRANSFER   0x000A

#define USBD_TRANSFER_DIRECTION_OUT   0x00000000u
#define USBD_TRANSFER_DIRECTION_IN    0x00000001u
#define USBD_SHORT_TRANSFER_OK        0x00000002u
#define USBD_START_ISO_TRANSFER_ASAP  0x00000004u

#define USBD_ISO_START_FRAME_RANGE    1024

struct _URB_HEADER
{
    USHORT Length;
    USHORT Function;
    USBD_STATUS Status;
    PVOID UsbdDeviceHandle;
    ULONG UsbdFlags;
};

typedef struct _USBD_ISO_PACKET_DESCRIPTOR
{
    ULONG Offset;          /* in: start of the packet in the transfer buffer */
    ULONG Length;          /* out (IN transfers): bytes received */
    USBD_STATUS Status;    /* out */
} USBD_ISO_PACKET_DESCRIPTOR, *PUSBD_ISO_PACKET_DESCRIPTOR;

struct _URB_ISOCH_TRANSFER
{
    struct _URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    PMDL TransferBufferMDL;
    struct _URB* UrbLink;
    ULONG StartFrame;
    ULONG NumberOfPackets;
    ULONG ErrorCount;
    USBD_ISO_PACKET_DESCRIPTOR IsoPacket[1];
};

typedef struct _URB
{
    union
    {
        struct _URB_HEADER UrbHeader;
        struct _URB_ISOCH_TRANSFER UrbIsochronousTransfer;
    };
} URB, *PURB;

#define GET_ISO_URB_SIZE(packets) \
    (sizeof (struct _URB_ISOCH_TRANSFER) + ((packets) - 1) * sizeof (USBD_ISO_PACKET_DESCRIPTOR))

KX_END_DECLS

#endif /* QTAVO_USB_H */
