// The kernel stand-in catches the faults a driver can make against its rules.

#include "Bus.h"
#include "Host.h"
#include "Unit.h"
#include "Verifier.h"

#include <wdfusb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

// Control codes for the minimal driver below. Its handler compares against completeTwice alone, so
// completeOnce is the ordinary path.
constexpr ULONG completeOnce = 0x80002100u;
constexpr ULONG completeTwice = 0x80002104u;

// Builds the text shown when an expectation fails, one line per violation with the rule's name and
// its detail. The result is empty when nothing was reported.
std::string describe (const std::vector<kmdf::Violation>& violations)
{
    std::string text;
    for (const auto& violation : violations)
        text += std::string (kmdf::ruleName (violation.rule)) + ": " + violation.detail + "\n";
    return text;
}

// A minimal framework driver: a device with a default queue, nothing else.
void EvtIoDeviceControl (WDFQUEUE, WDFREQUEST request, size_t, size_t, ULONG code)
{
    WdfRequestComplete (request, STATUS_SUCCESS);
    // Breaks the rule on purpose. The second completion carries a different status, so the caller
    // can tell which of the two took effect.
    if (code == completeTwice)
        WdfRequestComplete (request, STATUS_UNSUCCESSFUL);
}

// Called by the framework when a device is plugged in. A failure status from either create call is
// passed back to the framework.
NTSTATUS EvtDeviceAdd (WDFDRIVER, PWDFDEVICE_INIT deviceInit)
{
    WDFDEVICE device;
    auto status = WdfDeviceCreate (&deviceInit, WDF_NO_OBJECT_ATTRIBUTES, &device);
    if (! NT_SUCCESS (status))
        return status;
    WDF_IO_QUEUE_CONFIG queueConfig;
    // The default queue receives requests that are not routed to another queue. The init function
    // clears the callbacks, so the handler has to be set after it.
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE (&queueConfig, WdfIoQueueDispatchParallel);
    queueConfig.EvtIoDeviceControl = EvtIoDeviceControl;
    return WdfIoQueueCreate (device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
}

// Registers EvtDeviceAdd as the driver's device callback. No device exists yet at this point; one
// is created when the host plugs a unit in.
NTSTATUS MinimalDriverEntry (PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT (&config, EvtDeviceAdd);
    return WdfDriverCreate (driverObject, registryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

class KernelRulesTest : public ::testing::Test
{
protected:
    /** Binds the minimal driver to a unit's interface 2 on a virtual bus. */
    struct MinimalDriver
    {
        // Loads the driver before plugging in the device, so that there is a driver to bind.
        // EXPECT is used because the fatal ASSERT macros return from the function and do not
        // compile in a constructor.
        MinimalDriver()
        {
            EXPECT_EQ (host.loadDriver (MinimalDriverEntry), STATUS_SUCCESS);
            binding = host.plugIn (device, QTAVO_STREAM_INTERFACE);
            EXPECT_EQ (binding.status, STATUS_SUCCESS);
        }

        // The members depend on their order: the host keeps to the bus it is given here, and the
        // device is attached to that same bus before the constructor body plugs it in. Members are
        // destroyed in reverse, so the bus goes last.
        std::unique_ptr<usb::Bus> bus = usb::Bus::createVirtual (100, 4);
        kmdf::Host host { *bus };
        std::shared_ptr<units::Unit> unit = std::make_shared<units::Unit> (units::UnitConfig::metraxa());
        std::shared_ptr<usb::Device> device = bus->attach (unit);
        kmdf::Host::Binding binding {};
        kmdf::Process& client = host.createProcess ("client");
    };

    // Nothing hands the recorder to the host or the locks, yet it collects what they report. As a
    // fixture member it exists before the test body begins and outlives the body's locals.
    kmdf::ViolationRecorder violations;
};

TEST_F (KernelRulesTest, RequestCompletedTwiceIsCaught)
{
    MinimalDriver driver;
    const auto handle = driver.host.open (driver.client, *driver.binding.device, FILE_READ_DATA).handle;

    // The baseline: a request completed once adds no violation, so the count of 1 below must come
    // from the second code.
    EXPECT_EQ (driver.host.deviceIoControl (driver.client, handle, completeOnce, {}, 0).status, STATUS_SUCCESS);
    EXPECT_EQ (violations.count (kmdf::Rule::requestCompletedTwice), 0u);

    const auto result = driver.host.deviceIoControl (driver.client, handle, completeTwice, {}, 0);
    EXPECT_EQ (result.status, STATUS_SUCCESS);   // the first completion stands
    EXPECT_EQ (violations.count (kmdf::Rule::requestCompletedTwice), 1u);
}

TEST_F (KernelRulesTest, WaitWhileHoldingASpinLockIsCaught)
{
    WDFSPINLOCK spinLock;
    WDFWAITLOCK waitLock;
    ASSERT_EQ (WdfSpinLockCreate (WDF_NO_OBJECT_ATTRIBUTES, &spinLock), STATUS_SUCCESS);
    ASSERT_EQ (WdfWaitLockCreate (WDF_NO_OBJECT_ATTRIBUTES, &waitLock), STATUS_SUCCESS);

    // Taking a spin lock raises the IRQL to DISPATCH_LEVEL, where a thread may not block.
    WdfSpinLockAcquire (spinLock);
    EXPECT_EQ (KeGetCurrentIrql(), DISPATCH_LEVEL);
    // A null timeout means wait without limit, which is allowed only below DISPATCH_LEVEL. The
    // break is recorded but the call still goes on, so the lock is released as usual, before the
    // spin lock.
    WdfWaitLockAcquire (waitLock, nullptr);
    WdfWaitLockRelease (waitLock);
    WdfSpinLockRelease (spinLock);
    EXPECT_EQ (KeGetCurrentIrql(), PASSIVE_LEVEL);

    ASSERT_EQ (violations.count (kmdf::Rule::waitAtRaisedIrql), 1u) << describe (violations.violations());

    // A wait lock taken at passive level is fine.
    WdfWaitLockAcquire (waitLock, nullptr);
    WdfWaitLockRelease (waitLock);
    // The total is still the one violation from before, so the rule depends on the IRQL and not on
    // the lock itself.
    EXPECT_EQ (violations.violations().size(), 1u);
    WdfObjectDelete (spinLock);
    WdfObjectDelete (waitLock);
}

// The driver asserts its contracts on the holders of its locks; a failed assertion is a broken rule.
TEST_F (KernelRulesTest, LockHoldersAreKnownAndAFailedAssertionIsReported)
{
    WDFSPINLOCK spinLock;
    WDFWAITLOCK waitLock;
    ASSERT_EQ (WdfSpinLockCreate (WDF_NO_OBJECT_ATTRIBUTES, &spinLock), STATUS_SUCCESS);
    ASSERT_EQ (WdfWaitLockCreate (WDF_NO_OBJECT_ATTRIBUTES, &waitLock), STATUS_SUCCESS);
    // Asks the question on a new thread and joins it before reading the answer. The answer starts
    // as TRUE, so a thread that failed to set it would make the EXPECT_FALSE checks fail.
    const auto onAnotherThread = [] (auto held)
    {
        BOOLEAN answer = TRUE;
        std::thread ([&] { answer = held(); }).join();
        return answer;
    };

    EXPECT_FALSE (KxSpinLockHeld (spinLock));
    WdfSpinLockAcquire (spinLock);
    EXPECT_TRUE (KxSpinLockHeld (spinLock));
    // The lock is held at this moment, but not by the asking thread. The answer is therefore about
    // the caller and not about whether the lock is taken.
    EXPECT_FALSE (onAnotherThread ([&] { return KxSpinLockHeld (spinLock); }));
    WdfSpinLockRelease (spinLock);
    EXPECT_FALSE (KxSpinLockHeld (spinLock));

    EXPECT_FALSE (KxWaitLockHeld (waitLock));
    WdfWaitLockAcquire (waitLock, nullptr);
    EXPECT_TRUE (KxWaitLockHeld (waitLock));
    EXPECT_FALSE (onAnotherThread ([&] { return KxWaitLockHeld (waitLock); }));
    WdfWaitLockRelease (waitLock);
    EXPECT_FALSE (KxWaitLockHeld (waitLock));
    // Asking about a lock, even one that is not held, is no violation in itself.
    EXPECT_TRUE (violations.violations().empty()) << describe (violations.violations());

#ifndef NDEBUG   // a release build compiles the assertions out
    // Fails on purpose, since the lock was released above. The test carries on afterwards because
    // the failure is recorded as a violation, whose detail carries the text of the asserted
    // expression.
    NT_ASSERT (KxWaitLockHeld (waitLock));
    ASSERT_EQ (violations.count (kmdf::Rule::driverAssertionFailed), 1u) << describe (violations.violations());
    EXPECT_NE (violations.violations().front().detail.find ("KxWaitLockHeld (waitLock)"), std::string::npos);
#endif
    WdfObjectDelete (spinLock);
    WdfObjectDelete (waitLock);
}

TEST_F (KernelRulesTest, ViewUnmappedOutsideItsProcessIsCaught)
{
    kmdf::Process mapping ("mapping");
    kmdf::Process other ("other");
    // The size is five pages of 4096 bytes, so the mapping covers more than one page. The tag must
    // be the same when the pool is freed.
    auto* pool = static_cast<std::uint8_t*> (ExAllocatePool2 (POOL_FLAG_NON_PAGED, 20480, 0x54534554));
    ASSERT_NE (pool, nullptr);
    auto mdl = IoAllocateMdl (pool, 20480, FALSE, FALSE, nullptr);
    // Nonpaged pool is always resident, so the MDL is filled in directly, without probing and
    // locking the pages first.
    MmBuildMdlForNonPagedPool (mdl);

    KAPC_STATE apcState;
    // A user-mode mapping goes into the address space of the current process. Attaching makes that
    // process the owner of the view.
    KeStackAttachProcess (reinterpret_cast<PRKPROCESS> (&mapping), &apcState);
    auto* view = static_cast<std::uint8_t*> (MmMapLockedPagesSpecifyCache (mdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority));
    KeUnstackDetachProcess (&apcState);
    ASSERT_NE (view, nullptr);
    // Writes the last byte, index 20480 - 1, which shows that the view reaches the end of the
    // buffer.
    view[20479] = 0x5A;
    EXPECT_EQ (pool[20479], 0x5A);   // the same memory at a second address

    // The same unmap call from the wrong process is reported and has no effect: the view count of
    // the owner stays at 1, so the proper unmap below still has a view to remove.
    KeStackAttachProcess (reinterpret_cast<PRKPROCESS> (&other), &apcState);
    MmUnmapLockedPages (view, mdl);
    KeUnstackDetachProcess (&apcState);
    EXPECT_EQ (violations.count (kmdf::Rule::unmapOutsideOwningProcess), 1u);
    EXPECT_EQ (mapping.viewCount(), 1u);

    KeStackAttachProcess (reinterpret_cast<PRKPROCESS> (&mapping), &apcState);
    MmUnmapLockedPages (view, mdl);
    KeUnstackDetachProcess (&apcState);
    EXPECT_EQ (mapping.viewCount(), 0u);

    // The teardown runs in reverse: the view is gone first, then the MDL that describes the pages,
    // then the pages themselves.
    IoFreeMdl (mdl);
    ExFreePoolWithTag (pool, 0x54534554);
    // The total is still 1, so the unmap inside the owning process added nothing.
    EXPECT_EQ (violations.violations().size(), 1u) << describe (violations.violations());
}

// A structure the caller did not prepare with its _INIT function: the framework reports the break
// and leaves the structure alone, whether the call returns nothing or a status.
TEST_F (KernelRulesTest, StructureWithoutItsInitIsReportedAndLeftAlone)
{
    MinimalDriver driver;
    WDF_USB_DEVICE_CREATE_CONFIG createConfig;
    // This structure and the next are prepared properly, so the setup adds no violations and the
    // later counts belong to the two faulty calls.
    WDF_USB_DEVICE_CREATE_CONFIG_INIT (&createConfig, USBD_CLIENT_CONTRACT_VERSION_602);
    WDFUSBDEVICE usbDevice;
    ASSERT_EQ (WdfUsbTargetDeviceCreateWithParameters (kmdf::Host::frameworkDevice (*driver.binding.device), &createConfig,
                                                       WDF_NO_OBJECT_ATTRIBUTES, &usbDevice),
               STATUS_SUCCESS);
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS configParams;
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE (&configParams);
    ASSERT_EQ (WdfUsbTargetDeviceSelectConfig (usbDevice, WDF_NO_OBJECT_ATTRIBUTES, &configParams), STATUS_SUCCESS);
    const auto usbInterface = configParams.Types.SingleInterface.ConfiguredUsbInterface;

    WDF_USB_PIPE_INFORMATION endpointInfo;
    // Fills the structure with a known pattern, which also leaves its size field wrong. This call
    // returns nothing, so an unchanged pattern in a field is the sign that the structure was not
    // written.
    std::memset (&endpointInfo, 0xA5, sizeof (endpointInfo));
    WdfUsbInterfaceGetEndpointInformation (usbInterface, QTAVO_STREAM_ALT_STREAMING, 0, &endpointInfo);
    EXPECT_EQ (endpointInfo.MaximumPacketSize, 0xA5A5A5A5u) << "filled in";

    // The size stays 0 while the type and the setting index are valid, so the missing init is the
    // one thing wrong with the call.
    WDF_USB_INTERFACE_SELECT_SETTING_PARAMS settingParams {};
    settingParams.Type = WdfUsbInterfaceSelectSettingTypeSetting;
    settingParams.Types.Interface.SettingIndex = QTAVO_STREAM_ALT_STREAMING;
    EXPECT_EQ (WdfUsbInterfaceSelectSetting (usbInterface, WDF_NO_OBJECT_ATTRIBUTES, &settingParams), STATUS_INFO_LENGTH_MISMATCH);
    // No pipes are configured, because the interface is still on its idle setting. The streamed
    // text is shown if the expectation fails and names what went wrong.
    EXPECT_EQ (WdfUsbInterfaceGetNumConfiguredPipes (usbInterface), 0) << "the setting was selected";
    // One violation comes from the call that returns nothing and one from the call that returns a
    // status.
    EXPECT_EQ (violations.count (kmdf::Rule::structureSizeMismatch), 2u) << describe (violations.violations());

    // The same query with a prepared structure is filled in, and the total stays at 2.
    WDF_USB_PIPE_INFORMATION_INIT (&endpointInfo);
    WdfUsbInterfaceGetEndpointInformation (usbInterface, QTAVO_STREAM_ALT_STREAMING, 0, &endpointInfo);
    EXPECT_EQ (endpointInfo.EndpointAddress, QTAVO_STREAM_ENDPOINT);
    EXPECT_EQ (violations.violations().size(), 2u) << describe (violations.violations());
}

TEST_F (KernelRulesTest, RundownRefusesNewHoldersOnceTheWaitBegins)
{
    EX_RUNDOWN_REF rundown;
    ExInitializeRundownProtection (&rundown);
    // The test itself is the one holder. As long as it keeps this reference, the waiter cannot
    // return.
    ASSERT_TRUE (ExAcquireRundownProtection (&rundown));

    std::atomic<bool> waited = false;
    std::jthread waiter ([&] {
        ExWaitForRundownProtectionRelease (&rundown);
        waited = true;
    });
    // The loop ends at the first refused acquire, which shows that the wait has begun. Successful
    // acquires are released at once, so the count falls back to the test's own reference.
    while (ExAcquireRundownProtection (&rundown))   // until the waiter has begun the rundown
        ExReleaseRundownProtection (&rundown);
    EXPECT_FALSE (waited);

    // Gives up the last reference, which lets the waiter return. Joining it before reading the
    // flag makes the result certain.
    ExReleaseRundownProtection (&rundown);
    waiter.join();
    EXPECT_TRUE (waited);
    // The refusal outlasts the wait. Protection can be acquired again only after the
    // reinitialisation below.
    EXPECT_FALSE (ExAcquireRundownProtection (&rundown));

    ExReInitializeRundownProtection (&rundown);
    EXPECT_TRUE (ExAcquireRundownProtection (&rundown));
    ExReleaseRundownProtection (&rundown);
    EXPECT_TRUE (violations.violations().empty()) << describe (violations.violations());
}

// Transfers that resubmit themselves from their completion routines, as a stream engine's do,
// and a stop that runs down the routines, then stops the pipe while frames keep passing.
struct Rotation
{
    static constexpr int transfers = 16;
    // With 16 transfers at two per frame, the rotation covers 8 frames. Slots 0 and 1 start at
    // frame + 4 and slots 14 and 15 at frame + 11, so slot 0 comes back at frame + 12 and the
    // sequence has no gap.
    static constexpr ULONG framesAhead = 8;   // two transfers share each frame, so routines overlap

    // What one slot needs for its whole life: the request, the URB and the data are reused each
    // round. The URB points straight at the words, so a slot must stay in place while its request
    // is pending.
    struct Transfer
    {
        Rotation* rotation;
        WDFMEMORY urbMemory;
        PURB urb;
        WDFREQUEST request;
        std::uint16_t words[48];
    };

    EX_RUNDOWN_REF rundown;
    WDFUSBPIPE pipe;
    // Counts the routines between acquiring and releasing the rundown protection, so it must be 0
    // once the wait returns. The counters are atomic because routines can overlap.
    std::atomic<int> routinesInside = 0;
    std::atomic<int> completions = 0;
    std::atomic<int> refused = 0;
    Transfer slots[transfers];

    // Fills in the URB and ties it to the request. Both the first send and the resends go through
    // here, and the request must not be pending at the time.
    static void format (Transfer& transfer, ULONG startFrame)
    {
        auto& isoch = transfer.urb->UrbIsochronousTransfer;
        isoch.Hdr.Length = static_cast<USHORT> (GET_ISO_URB_SIZE (1));
        isoch.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
        isoch.PipeHandle = WdfUsbTargetPipeWdmGetPipeHandle (transfer.rotation->pipe);
        isoch.TransferFlags = USBD_TRANSFER_DIRECTION_OUT;
        isoch.TransferBuffer = transfer.words;
        isoch.TransferBufferLength = sizeof (transfer.words);
        // The transfer asks for an exact frame and does not set the flag for starting as soon as
        // possible, which would let the bus choose the frame.
        isoch.StartFrame = startFrame;
        isoch.NumberOfPackets = 1;
        isoch.IsoPacket[0].Offset = 0;
        WdfUsbTargetPipeFormatRequestForUrb (transfer.rotation->pipe, transfer.request, transfer.urbMemory, nullptr);
        WdfRequestSetCompletionRoutine (transfer.request, completed, &transfer);
    }

    static void completed (WDFREQUEST request, WDFIOTARGET target, PWDF_REQUEST_COMPLETION_PARAMS params, WDFCONTEXT context)
    {
        auto& transfer = *static_cast<Transfer*> (context);
        auto& rotation = *transfer.rotation;
        // Once the rundown has begun, a late completion leaves here without being counted or sent
        // again. That is how the rotation dies out even though frames keep passing.
        if (! ExAcquireRundownProtection (&rotation.rundown))
            return;
        ++rotation.routinesInside;
        ++rotation.completions;
        EXPECT_EQ (KeGetCurrentIrql(), DISPATCH_LEVEL);

        // A cancelled or failed transfer is not sent again, so its slot drops out of the rotation.
        if (params->IoStatus.Status == STATUS_SUCCESS)
        {
            // Counts on from the transfer's own start frame and not from the current frame, so a
            // routine that runs late does not shift the sequence.
            const auto next = transfer.urb->UrbIsochronousTransfer.StartFrame + framesAhead;
            WDF_REQUEST_REUSE_PARAMS reuse;
            WDF_REQUEST_REUSE_PARAMS_INIT (&reuse, WDF_REQUEST_REUSE_NO_FLAGS, STATUS_SUCCESS);
            // Reuse must come first, as it resets the completed request. Formatting then attaches
            // the URB and the completion routine again before the send.
            WdfRequestReuse (request, &reuse);
            format (transfer, next);
            if (! WdfRequestSend (request, target, nullptr))
                ++rotation.refused;
        }
        // Comes before the release: in the other order, the waiter could return and still see this
        // routine counted as inside.
        --rotation.routinesInside;
        ExReleaseRundownProtection (&rotation.rundown);
    }
};

TEST_F (KernelRulesTest, StopRunsDownCompletionRoutinesThenCancelsAndWaits)
{
    MinimalDriver driver;
    const auto device = kmdf::Host::frameworkDevice (*driver.binding.device);

    WDF_USB_DEVICE_CREATE_CONFIG createConfig;
    WDF_USB_DEVICE_CREATE_CONFIG_INIT (&createConfig, USBD_CLIENT_CONTRACT_VERSION_602);
    WDFUSBDEVICE usbDevice;
    ASSERT_EQ (WdfUsbTargetDeviceCreateWithParameters (device, &createConfig, WDF_NO_OBJECT_ATTRIBUTES, &usbDevice), STATUS_SUCCESS);
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS configParams;
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE (&configParams);
    ASSERT_EQ (WdfUsbTargetDeviceSelectConfig (usbDevice, WDF_NO_OBJECT_ATTRIBUTES, &configParams), STATUS_SUCCESS);
    const auto usbInterface = configParams.Types.SingleInterface.ConfiguredUsbInterface;
    WDF_USB_INTERFACE_SELECT_SETTING_PARAMS settingParams;
    WDF_USB_INTERFACE_SELECT_SETTING_PARAMS_INIT_SETTING (&settingParams, 1);
    ASSERT_EQ (WdfUsbInterfaceSelectSetting (usbInterface, WDF_NO_OBJECT_ATTRIBUTES, &settingParams), STATUS_SUCCESS);

    Rotation rotation;
    ExInitializeRundownProtection (&rotation.rundown);
    rotation.pipe = WdfUsbInterfaceGetConfiguredPipe (usbInterface, 0, nullptr);
    ASSERT_NE (rotation.pipe, nullptr);
    const auto target = WdfUsbTargetPipeGetIoTarget (rotation.pipe);

    ULONG frame = 0;
    ASSERT_EQ (WdfUsbTargetDeviceRetrieveCurrentFrameNumber (usbDevice, &frame), STATUS_SUCCESS);
    // Two neighbouring slots share a start frame, since i / 2 is 0 for slots 0 and 1 and 7 for
    // slots 14 and 15. Nothing advances the bus until the loop is done, so the four-frame lead is
    // not used up meanwhile.
    for (int i = 0; i < Rotation::transfers; ++i)
    {
        auto& transfer = rotation.slots[i];
        transfer = { &rotation, nullptr, nullptr, nullptr, {} };
        ASSERT_EQ (WdfUsbTargetDeviceCreateIsochUrb (usbDevice, WDF_NO_OBJECT_ATTRIBUTES, 1, &transfer.urbMemory, &transfer.urb), STATUS_SUCCESS);
        ASSERT_EQ (WdfRequestCreate (WDF_NO_OBJECT_ATTRIBUTES, target, &transfer.request), STATUS_SUCCESS);
        Rotation::format (transfer, frame + 4 + static_cast<ULONG> (i) / 2);
        ASSERT_TRUE (WdfRequestSend (transfer.request, target, nullptr));
    }

    std::atomic<bool> stopping = false;
    std::jthread frames ([&] {
        while (! stopping)
            driver.bus->advanceFrames (1);
    });
    // With 16 slots, 200 completions mean that the transfers have been sent again many times, so
    // the stop meets a rotation in full swing.
    while (rotation.completions < 200)
        std::this_thread::yield();

    // The rundown comes before the stop. When it returns, no routine is between its acquire and
    // its release, and none can send again. Stopping the target first could make a running
    // routine's send fail.
    ExWaitForRundownProtectionRelease (&rotation.rundown);
    EXPECT_EQ (rotation.routinesInside, 0);
    // Cancels what is still pending and waits for it to complete. The completion routines for
    // those requests find the rundown in force and return early.
    WdfIoTargetStop (target, WdfIoTargetCancelSentIo);
    const auto completionsAtStop = rotation.completions.load();
    EXPECT_EQ (WdfIoTargetGetState (target), WdfIoTargetStopped);

    stopping = true;
    frames.join();
    // Twenty more frames reach well past the 8-frame rotation, so a transfer that had survived the
    // stop would come due here.
    driver.bus->advanceFrames (20);
    EXPECT_EQ (rotation.completions, completionsAtStop);
    EXPECT_GT (driver.unit->sink().packets().size(), 100u);
    // No send was turned down, which shows that no routine was still resending when the target
    // stopped.
    EXPECT_EQ (rotation.refused, 0);

    // The requests and URB memory are deleted only after the stop, when none of them is pending
    // any more.
    for (auto& transfer : rotation.slots)
    {
        WdfObjectDelete (transfer.request);
        WdfObjectDelete (transfer.urbMemory);
    }
    EXPECT_TRUE (violations.violations().empty()) << describe (violations.violations());
}

}
