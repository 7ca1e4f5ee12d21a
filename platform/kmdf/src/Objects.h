#pragma once

// The framework's objects as this platform keeps them. A handle is the object's address; every
// call looks it up in the registry first, so a stale or mistyped handle is reported, not followed.

#include "Bus.h"
#include "Verifier.h"

#include <wdfusb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kmdf
{

class Host;

namespace detail
{

class Object
{
public:
    Object (Object* parent, const WDF_OBJECT_ATTRIBUTES* attributes);
    virtual ~Object();

    Object (const Object&) = delete;
    Object& operator= (const Object&) = delete;

    Object* const parent;
    bool deletableByDriver = false;

    void* context (const WDF_OBJECT_CONTEXT_TYPE_INFO* typeInfo);

    template <typename Handle> Handle handle() noexcept { return reinterpret_cast<Handle> (this); }

private:
    friend void deleteObject (Object* object);

    std::vector<Object*> children;
    std::unique_ptr<std::byte[]> contextStorage;   // zero-filled, aligned as operator new aligns
    const WDF_OBJECT_CONTEXT_TYPE_INFO* contextType = nullptr;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanupCallback = nullptr;
    PFN_WDF_OBJECT_CONTEXT_DESTROY destroyCallback = nullptr;
};

/** The parent named in the attributes, or the given default. */
Object* parentFrom (const WDF_OBJECT_ATTRIBUTES* attributes, Object* defaultParent);

/** Runs the cleanup callbacks (children first) and frees the objects. */
void deleteObject (Object* object);

/** The live object behind a handle, or null after reporting why not. */
Object* lookup (const void* handle, const char* call);

template <typename T>
T* lookupAs (const void* handle, const char* call)
{
    auto* object = lookup (handle, call);
    if (object == nullptr)
        return nullptr;
    if (auto* typed = dynamic_cast<T*> (object))
        return typed;
    reportViolation (Rule::invalidHandle, std::string (call) + ": handle of the wrong object type");
    return nullptr;
}

/** The framework takes a structure that a caller prepares with its _INIT function only when its
    Size says so: otherwise the call reports a verifier break and leaves the structure alone (a
    call with a status returns STATUS_INFO_LENGTH_MISMATCH). An absent optional structure passes. */
template <typename Structure>
bool sizeMatches (const Structure* structure, const char* call)
{
    if (structure == nullptr || structure->Size == sizeof (Structure))
        return true;
    reportViolation (Rule::structureSizeMismatch, std::string (call) + ": Size " + std::to_string (structure->Size)
                                                      + " where the structure has " + std::to_string (sizeof (Structure)));
    return false;
}

// ------------------------------------------------------------------ interrupt request level
KIRQL currentIrql() noexcept;

/** Raises the calling thread to dispatch level for its lifetime. */
class DispatchLevelScope
{
public:
    DispatchLevelScope() noexcept;
    ~DispatchLevelScope();

    DispatchLevelScope (const DispatchLevelScope&) = delete;
    DispatchLevelScope& operator= (const DispatchLevelScope&) = delete;

private:
    KIRQL previous;
};

void setIrql (KIRQL irql) noexcept;
/** Reports a wait attempted above passive level. */
void checkMayWait (const char* call);

// ------------------------------------------------------------------ objects
class Driver;
class Device;
class Queue;
class FileObject;
class Request;
class Memory;
class IoTarget;
class UsbDevice;
class UsbInterface;
class UsbPipe;

class Driver final : public Object
{
public:
    Driver (const WDF_OBJECT_ATTRIBUTES* attributes, const WDF_DRIVER_CONFIG& config);
    WDF_DRIVER_CONFIG config;
};

class Memory final : public Object
{
public:
    /** Owned storage (zero-filled) or a view of a request's buffer. */
    Memory (Object* parent, const WDF_OBJECT_ATTRIBUTES* attributes, std::size_t size);
    Memory (Object* parent, void* external, std::size_t size);

    void* buffer() noexcept { return data; }
    std::size_t size() const noexcept { return length; }

private:
    std::unique_ptr<std::byte[]> storage;
    void* data;
    std::size_t length;
};

class WaitLock final : public Object
{
public:
    using Object::Object;
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::thread::id owner;
};

class SpinLock final : public Object
{
public:
    using Object::Object;
    std::mutex mutex;
    std::atomic<std::thread::id> owner;
    KIRQL savedIrql = PASSIVE_LEVEL;
};

class FileObject final : public Object
{
public:
    FileObject (Device& device, const WDF_OBJECT_ATTRIBUTES* attributes);
    Device& device;
    bool cleanedUp = false;
};

/** A request: one that a client sent (buffered, with its system buffer) or one the driver
    created to send to an I/O target. */
class Request final : public Object
{
public:
    enum class Origin { client, driver };

    Request (Origin origin, Object* parent, const WDF_OBJECT_ATTRIBUTES* attributes);

    const Origin origin;

    // Client requests.
    FileObject* file = nullptr;
    WDF_REQUEST_PARAMETERS parameters {};
    IO_SECURITY_CONTEXT securityContext {};
    KPROCESSOR_MODE requestorMode = UserMode;
    std::vector<std::uint8_t> systemBuffer;
    Memory* outputMemory = nullptr;
    Queue* presentedBy = nullptr;
    int callbacksRunning = 0;                 // driver callbacks that received it and have not returned

    // Completion (both kinds). Guarded by mutex.
    std::mutex mutex;
    std::condition_variable completedSignal;
    bool completed = false;
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;

    // Driver-created requests.
    struct Format
    {
        enum class Type { none, control, urb } type = Type::none;
        USB_SETUP_PACKET setup {};
        Memory* memory = nullptr;        // control data stage or the URB
        std::size_t offset = 0;
        std::size_t length = 0;
        UsbPipe* pipe = nullptr;
    };

    Format format;
    PFN_WDF_REQUEST_COMPLETION_ROUTINE completionRoutine = nullptr;
    WDFCONTEXT completionContext = nullptr;
    bool inFlight = false;                    // sent and not yet completed
    bool waitedFor = false;                   // sent synchronously

    /** The time-out of a send: armed before the transfer is submitted, it cancels the transfer
        when it expires first. Shared with the alarm, which may outlive the send. */
    struct SendTimer
    {
        std::mutex mutex;
        std::optional<usb::TransferId> transfer;
        bool expired = false;
    };

    std::shared_ptr<SendTimer> timer;
    std::optional<usb::Bus::AlarmId> timeoutAlarm;
    WDF_REQUEST_COMPLETION_PARAMS completionParams {};
    WDF_USB_REQUEST_COMPLETION_PARAMS usbCompletionParams {};
};

class Queue final : public Object
{
public:
    Queue (Device& device, const WDF_IO_QUEUE_CONFIG& config, const WDF_OBJECT_ATTRIBUTES* attributes);

    Device& device;
    WDF_IO_QUEUE_CONFIG config;

    /** Presents the request now, or holds it while the device is out of its working state. */
    NTSTATUS present (Request& request);
    /** Presents every held request (the device is back in its working state). */
    void releaseHeld();
    /** Stops presenting and waits until the driver owns no presented request. */
    void stopAndDrain();
    void resume();
    /** Fails every held request and every later one: the device is gone. */
    void purge();
    void presentedRequestCompleted (Request& request);

private:
    void dispatch (Request& request);
    bool powerManaged() const noexcept { return config.PowerManaged != WdfFalse; }

    std::mutex mutex;
    std::condition_variable drained;
    std::deque<Request*> held;
    std::set<Request*> presented;
    bool stopped = false;
    bool purged = false;
};

class Device final : public Object
{
public:
    Device (WDFDEVICE_INIT& init, const WDF_OBJECT_ATTRIBUTES* attributes);

    Host& host;
    std::shared_ptr<usb::Device> usb;
    std::uint8_t interfaceNumber;
    WDF_PNPPOWER_EVENT_CALLBACKS pnpPower {};
    WDF_FILEOBJECT_CONFIG fileConfig {};
    std::optional<WDF_OBJECT_ATTRIBUTES> fileAttributes;
    PFN_WDF_IO_IN_CALLER_CONTEXT inCallerContext = nullptr;
    Queue* defaultQueue = nullptr;
    std::vector<GUID> interfaces;
    UsbDevice* usbDevice = nullptr;

    std::mutex powerMutex;
    bool inWorkingState = false;
};

/** Something requests are sent to: the USB device (control transfers) or a pipe. */
class IoTarget : public Object
{
public:
    IoTarget (Object* parent, const WDF_OBJECT_ATTRIBUTES* attributes, UsbDevice& owner);
    ~IoTarget() override;

    UsbDevice& owner;

    /** Sends (false with the request's status set when it cannot be sent). */
    bool send (Request& request, const WDF_REQUEST_SEND_OPTIONS* options);
    /** Cancels what is in flight and waits for every completion routine to return. */
    void stop (WDF_IO_TARGET_SENT_IO_ACTION action);
    void start();
    WDF_IO_TARGET_STATE currentState();

private:
    void complete (Request& request, const usb::TransferResult& result);
    std::optional<usb::TransferId> submit (Request& request);   // mutex held

    std::mutex mutex;
    std::condition_variable idle;
    WDF_IO_TARGET_STATE state = WdfIoTargetStarted;
    std::map<Request*, usb::TransferId> outstanding;   // sent, not yet completed
    int unfinished = 0;                                 // sent, completion routine not yet returned
};

/** The kernel status a request completes with for a USB status. */
NTSTATUS statusForUsbd (USBD_STATUS status);

class UsbDevice final : public IoTarget
{
public:
    UsbDevice (Device& device, const WDF_OBJECT_ATTRIBUTES* attributes);
    Device& device;
    usb::Bus& bus;
    UsbInterface* configuredInterface = nullptr;
};

class UsbPipe final : public IoTarget
{
public:
    UsbPipe (UsbInterface& iface, const usb::Endpoint& endpoint, std::uint8_t settingIndex);
    UsbInterface& iface;
    const usb::Endpoint endpoint;
    const std::uint8_t settingIndex;
};

class UsbInterface final : public Object
{
public:
    UsbInterface (UsbDevice& device, const usb::Interface& description);
    UsbDevice& device;
    const usb::Interface description;
    std::uint8_t activeSetting = 0;
    std::vector<UsbPipe*> pipes;

    /** Creates the pipes of the active setting (after deleting the previous ones). */
    void rebuildPipes();
};

/** Completes a client request (by the driver or by the framework); a second completion is
    reported and ignored. */
void completeClientRequest (Request& request, NTSTATUS status, ULONG_PTR information, const char* call);

/** Runs a driver callback that receives the request, keeping the request alive meanwhile. */
template <typename Callback>
void runWithRequest (Request& request, Callback&& callback)
{
    {
        std::lock_guard lock (request.mutex);
        ++request.callbacksRunning;
    }
    callback();
    std::lock_guard lock (request.mutex);
    --request.callbacksRunning;
    request.completedSignal.notify_all();   // under the lock: the waiter deletes the request next
}

} // namespace detail
} // namespace kmdf

/** What WdfDeviceCreate consumes: the device's identity and the callbacks registered so far. */
struct WDFDEVICE_INIT
{
    kmdf::Host& host;
    std::shared_ptr<usb::Device> usb;
    std::uint8_t interfaceNumber;
    WDF_PNPPOWER_EVENT_CALLBACKS pnpPower {};
    WDF_FILEOBJECT_CONFIG fileConfig {};
    std::optional<WDF_OBJECT_ATTRIBUTES> fileAttributes;
    PFN_WDF_IO_IN_CALLER_CONTEXT inCallerContext = nullptr;
    kmdf::detail::Device* created = nullptr;
};
