/*
    USB wire-level definitions shared by the simulated bus (C++) and kernel-mode code (C):
    standard descriptors, the setup packet and the descriptor constants they use.
*/
#ifndef QTAVO_USBSPEC_H
#define QTAVO_USBSPEC_H

#include <stdint.h>

#define USB_DEVICE_DESCRIPTOR_TYPE     0x01
#define USB_INTERFACE_DESCRIPTOR_TYPE  0x04
#define USB_ENDPOINT_DESCRIPTOR_TYPE   0x05

/* Applies to bmAttributes; the upper bits of an isochronous endpoint carry other properties, so
   mask before comparing with the types below. */
#define USB_ENDPOINT_TYPE_MASK         0x03
#define USB_ENDPOINT_TYPE_CONTROL      0x00
#define USB_ENDPOINT_TYPE_ISOCHRONOUS  0x01
#define USB_ENDPOINT_TYPE_BULK         0x02
#define USB_ENDPOINT_TYPE_INTERRUPT    0x03

/* Applies to bEndpointAddress: 0x81 has the bit set and is IN endpoint 1, 0x01 is OUT endpoint 1. */
#define USB_ENDPOINT_DIRECTION_MASK    0x80
#define USB_ENDPOINT_DIRECTION_OUT(address) (((address) & USB_ENDPOINT_DIRECTION_MASK) == 0)
#define USB_ENDPOINT_DIRECTION_IN(address)  (((address) & USB_ENDPOINT_DIRECTION_MASK) != 0)

/* The setup packet carries the alternate setting in wValue and the interface number in wIndex. */
#define USB_REQUEST_SET_INTERFACE      0x0B
#define USB_REQUEST_SET_CONFIGURATION  0x09

#pragma pack(push, 1)

/* Packed to the 18 bytes sent on the wire; 16-bit fields are little-endian there, so reading them
   directly needs a little-endian machine. */
typedef struct _USB_DEVICE_DESCRIPTOR
{
    uint8_t  bLength;
    uint8_t  bDescriptorType;
    uint16_t bcdUSB;
    uint8_t  bDeviceClass;
    uint8_t  bDeviceSubClass;
    uint8_t  bDeviceProtocol;
    uint8_t  bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t  iManufacturer;
    uint8_t  iProduct;
    uint8_t  iSerialNumber;
    uint8_t  bNumConfigurations;
} USB_DEVICE_DESCRIPTOR, *PUSB_DEVICE_DESCRIPTOR;

/* Nine single bytes, followed in a configuration by the descriptors of its bNumEndpoints
   endpoints. */
typedef struct _USB_INTERFACE_DESCRIPTOR
{
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bInterfaceNumber;
    uint8_t bAlternateSetting;
    uint8_t bNumEndpoints;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bInterfaceProtocol;
    uint8_t iInterface;
} USB_INTERFACE_DESCRIPTOR, *PUSB_INTERFACE_DESCRIPTOR;

/* Seven bytes only because of the packing: the 16-bit field would otherwise pad the size to eight. */
typedef struct _USB_ENDPOINT_DESCRIPTOR
{
    uint8_t  bLength;
    uint8_t  bDescriptorType;
    uint8_t  bEndpointAddress;
    uint8_t  bmAttributes;
    uint16_t wMaxPacketSize;
    uint8_t  bInterval;
} USB_ENDPOINT_DESCRIPTOR, *PUSB_ENDPOINT_DESCRIPTOR;

/* The eight bytes of a control transfer's setup stage. */
typedef struct _USB_SETUP_PACKET
{
    uint8_t  bmRequestType;
    uint8_t  bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    /* Length of the data stage; for IN it is an upper limit, and the device may send less. */
    uint16_t wLength;
} USB_SETUP_PACKET, *PUSB_SETUP_PACKET;

#pragma pack(pop)

#endif /* QTAVO_USBSPEC_H */
