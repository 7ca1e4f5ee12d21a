#pragma once

#include "Process.h"

#include <wdf.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace usb { class Bus; class Device; }

namespace kmdf
{

class DeviceNode;

struct IoResult
{
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;
    std::vector<std::uint8_t> output;    // the first `information` bytes of the output buffer
};

/** Plays the parts of Windows around a framework driver: the plug-and-play and power managers
    (device add, hardware preparation, power transitions, surprise removal) and the I/O manager
    (handles opened by client processes, buffered control requests, cleanup and close).

    Every call runs the driver's callbacks in the calling thread at passive level, in the context
    of the given client process. At destruction every handle is closed, every device removed and
    the driver unloaded; views, process references and pool left behind are reported. */
class Host
{
public:
    explicit Host (usb::Bus& bus);
    ~Host();

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    usb::Bus& bus() const noexcept;

    NTSTATUS loadDriver (PDRIVER_INITIALIZE driverEntry);

    struct Binding
    {
        NTSTATUS status;
        DeviceNode* device;      // null unless the driver bound the device and it started
    };

    /** The driver as function driver of one interface of a (composite) USB device: device add,
        hardware preparation, entry into the working power state. */
    Binding plugIn (std::shared_ptr<usb::Device> usbDevice, std::uint8_t interfaceNumber);

    /** Devices with a registered instance of the interface class, in arrival order. */
    std::vector<DeviceNode*> devicesWithInterface (const GUID& interfaceClass) const;

    /** The framework device object of a bound device (for a test that inspects the driver's context). */
    static WDFDEVICE frameworkDevice (DeviceNode& device);

    /** WdfPowerDeviceD3 leaves the working state (queues hold their requests), D0 returns to it. */
    NTSTATUS setPowerState (DeviceNode& device, WDF_POWER_DEVICE_STATE state);

    /** The device is unplugged: its transfers fail as device gone, it leaves the working state,
        its hardware is released; it is removed once its last handle is closed. */
    void surpriseRemove (DeviceNode& device);

    Process& createProcess (std::string name);

    using Handle = std::uint64_t;

    struct OpenResult
    {
        NTSTATUS status;
        Handle handle;           // 0 on failure
    };

    /** desiredAccess: FILE_READ_DATA, FILE_WRITE_DATA... */
    OpenResult open (Process& caller, DeviceNode& device, ACCESS_MASK desiredAccess);

    IoResult deviceIoControl (Process& caller, Handle handle, ULONG ioControlCode,
                              std::span<const std::uint8_t> input, std::size_t outputLength,
                              KPROCESSOR_MODE requestorMode = UserMode);

    /** The handle is closed in the caller's process: the driver's cleanup runs there. Requests
        already under way on the file object still complete, and a kernel-mode holder of the file
        object may still send requests until close. */
    void cleanup (Process& caller, Handle handle);
    /** The file object's last reference goes: the driver's close runs and the handle is gone. */
    void close (Handle handle);
    void closeHandle (Process& caller, Handle handle);

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace kmdf
