/*
 * Drives a driver loaded into a simulated kernel host over a virtual USB bus, using device control
 * requests on one open handle. The constructor only loads the driver; plugIn() then attaches a new
 * unit, opens the handle, maps the shared block and starts the stream, and throws if the binding,
 * the mapping or the start fails. Stopping, restarting and removal act on the handle and node
 * stored there, so plugIn() has to come first. release() clears that state for both unplug() and
 * the destructor, while the list of units is kept so their sinks can still be read.
 */
#include "DeviceSide.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "Bus.h"
#include "Host.h"
#include "Unit.h"

extern "C" {
#include "Private.h"
}

namespace chain
{
namespace
{
    std::uint32_t framingFor (double sampleRate)
    {
        // Reduces double and quadruple rates to their base: 88200 / 2 and 176400 / 4 both give
        // 44100 and the 44.1 kHz framing, while 96000 / 2 gives 48000. Any rate that doesn't
        // reduce to exactly 44100 gets the 48 kHz framing.
        const auto multiple = sampleRate > 100000.0 ? 4.0 : (sampleRate > 50000.0 ? 2.0 : 1.0);
        return sampleRate / multiple == 44100.0 ? QTAVO_FRAMING_44K1 : QTAVO_FRAMING_48K;
    }

    std::vector<std::uint8_t> bytesOf (std::uint32_t value)
    {
        std::vector<std::uint8_t> bytes (4);
        std::memcpy (bytes.data(), &value, 4);
        return bytes;
    }

    std::uint64_t valueOf (const std::vector<std::uint8_t>& bytes)
    {
        // Starts from zero and copies at most eight bytes, so the same helper reads the 4-byte
        // session number and the 8-byte block address.
        std::uint64_t value = 0;
        std::memcpy (&value, bytes.data(), std::min<std::size_t> (8, bytes.size()));
        return value;
    }
}

// Member order matters: the host is built on the bus and the process is created by the host, so
// each must be declared after what it uses.
struct DeviceSide::Kernel
{
    // One completion thread: completions run in the order the bus posts them, the same every run.
    std::unique_ptr<usb::Bus> bus = usb::Bus::createVirtual (DeviceSide::firstFrame, 1);
    kmdf::Host host { *bus };
    units::UnitConfig config;
    std::vector<std::shared_ptr<units::Unit>> units;   // one per plug-in: a unit plugged back in starts afresh
    std::shared_ptr<usb::Device> usbDevice;
    kmdf::Process& process = host.createProcess ("host");
    kmdf::DeviceNode* node = nullptr;
    kmdf::Host::Handle handle = 0;
    std::uint32_t framing = QTAVO_FRAMING_48K;
};

DeviceSide::DeviceSide (double sampleRate, units::UnitConfig unit)
    : kernel (std::make_unique<Kernel>())
{
    kernel->config = std::move (unit);
    kernel->framing = framingFor (sampleRate);
    if (kernel->host.loadDriver (DriverEntry) != STATUS_SUCCESS)
        throw std::runtime_error ("the driver did not load");
}

DeviceSide::~DeviceSide()
{
    release();
}

void DeviceSide::advanceFrame()
{
    kernel->bus->advanceFrames (1);
}

void DeviceSide::plugIn()
{
    kernel->units.push_back (std::make_shared<units::Unit> (kernel->config));
    kernel->usbDevice = kernel->bus->attach (kernel->units.back());
    const auto binding = kernel->host.plugIn (kernel->usbDevice, QTAVO_STREAM_INTERFACE);
    if (binding.device == nullptr)
        throw std::runtime_error ("the driver did not bind the unit");
    kernel->node = binding.device;

    kernel->handle = kernel->host.open (kernel->process, *kernel->node, FILE_READ_DATA | FILE_WRITE_DATA).handle;
    const auto mapped = kernel->host.deviceIoControl (kernel->process, kernel->handle, IOCTL_MAP_SHARED_BLOCK, {}, 8);
    if (mapped.status != STATUS_SUCCESS)
        throw std::runtime_error ("the block was not mapped");

    block = reinterpret_cast<SharedSyncBlock*> (valueOf (mapped.output));
    startStream();
}

void DeviceSide::startStream()
{
    const auto started = kernel->host.deviceIoControl (kernel->process, kernel->handle, IOCTL_START_STREAM,
                                                       bytesOf (kernel->framing), 4);
    if (started.status != STATUS_SUCCESS)
        throw std::runtime_error ("the stream did not start");

    session = static_cast<std::uint32_t> (valueOf (started.output));
}

void DeviceSide::restartStream()
{
    stopStream();
    startStream();
}

void DeviceSide::haltStreamEndpoint (bool halted)
{
    kernel->usbDevice->setEndpointHalted (QTAVO_STREAM_ENDPOINT, halted);
}

void DeviceSide::unplug()
{
    // The removal is reported while the handle is still open; release() closes it afterwards.
    if (kernel->node != nullptr)
        kernel->host.surpriseRemove (*kernel->node);
    release();
}

void DeviceSide::stopStream()
{
    if (kernel->handle != 0)
        kernel->host.deviceIoControl (kernel->process, kernel->handle, IOCTL_STOP_STREAM, {}, 0);
}

void DeviceSide::release()
{
    // Zeroing the handle makes a second call harmless, as when the destructor runs after unplug().
    // Clearing the block makes plugged() false.
    if (kernel->handle != 0)
        kernel->host.closeHandle (kernel->process, kernel->handle);
    kernel->handle = 0;
    kernel->node = nullptr;
    block = nullptr;
    kernel->bus->settle();
}

DeviceSide::Tracking DeviceSide::tracking() const
{
    // With no unit bound, the defaults apply, so resyncing reads true.
    if (kernel->node == nullptr)
        return {};

    // Read between frames, while no completion runs.
    const auto* context = DeviceGetContext (kmdf::Host::frameworkDevice (*kernel->node));
    const auto& tracking = context->tracking;
    return { context->resyncFlag != 0, tracking.searchFrames > 0,
             tracking.otherRecord.attempts > 0 || tracking.codeFiveRecord.attempts > 0, tracking.lastStartFrame };
}

std::vector<const units::StreamSink*> DeviceSide::sinks() const
{
    // Units are never dropped from the list, so sinks of unplugged units stay readable, in plug-in
    // order.
    std::vector<const units::StreamSink*> all;
    for (const auto& unit : kernel->units)
        all.push_back (&unit->sink());
    return all;
}

} // namespace chain
