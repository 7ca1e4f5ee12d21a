// The Win32 calls of the device link in this process against a device host: enumeration and the
// device tree, notifications, control requests and their errors, WinUSB.

#include "DeviceHostFixture.h"
#include "Win32Client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

namespace
{
    // Adds no members. It exists so that these tests form a suite under their own name.
    class Win32ApiTest : public DeviceHostTest {};

    TEST_F (Win32ApiTest, EnumerationListsPresentInterfacesWithMixedCasePathsAndSharedParents)
    {
        plug ("metraxa");
        plug ("kavel");
        EXPECT_EQ (runDevctl ({ "plug", "metraxa,vendor=0x1234" }).status, 1);   // refused by the driver: only its WinUSB function appears

        const auto streams = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        const auto labels = client::enumerate (GUID_DEVINTERFACE_VENDOR_BULK);
        // Three units were plugged, but the refused one has no sync stream interface, so two
        // streams stand against three bulk functions.
        ASSERT_EQ (streams.size(), 2u);
        ASSERT_EQ (labels.size(), 3u);

        // The checks by index rely on enumeration giving units in the order they were plugged. The
        // refused unit came last, so entries 0 and 1 of both lists belong to the same two units.
        EXPECT_TRUE (client::narrow (streams[0].path).find ("PID_0011&MI_02") != std::string::npos);
        EXPECT_TRUE (client::narrow (streams[1].path).find ("PID_0101&MI_02") != std::string::npos);
        for (const auto& each : streams)
        {
            const auto path = client::narrow (each.path);
            // Both cases must occur within one path: PID supplies uppercase letters and the class
            // GUID at the end lowercase ones. A path folded to a single case fails here.
            EXPECT_TRUE (std::any_of (path.begin(), path.end(), ::isupper) && std::any_of (path.begin(), path.end(), ::islower)) << path;
            EXPECT_TRUE (path.ends_with ("#{15ba7519-3f60-4977-897d-e796ec45325d}")) << path;
        }
        for (const auto& each : labels)
            EXPECT_TRUE (client::narrow (each.path).ends_with ("#{f75bae01-bbe8-4356-9dde-a18422f87067}")) << client::narrow (each.path);

        // The two functions of one unit hang off one composite device; each unit has its own.
        for (std::size_t unit = 0; unit < 2; ++unit)
        {
            // Zero is ruled out first, because two parents that were both 0 would pass the
            // equality check below without showing a shared device.
            EXPECT_NE (streams[unit].parent, 0u);
            EXPECT_EQ (streams[unit].parent, labels[unit].parent);
            EXPECT_NE (streams[unit].devInst, labels[unit].devInst);
        }
        EXPECT_NE (streams[0].parent, streams[1].parent);

        devctl ({ "unplug", "1" });
        // The start value of 99 shows that the failing call writes 0 to the result instead of
        // leaving it untouched.
        DEVINST parent = 99;
        EXPECT_EQ (CM_Get_Parent (&parent, streams[0].devInst, 0), CR_NO_SUCH_DEVNODE);
        EXPECT_EQ (parent, 0u);
        EXPECT_EQ (client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).size(), 1u);
    }

    // A client first calls without a buffer to learn the size, which counts as a failure with
    // ERROR_INSUFFICIENT_BUFFER, then calls again with a buffer of that size. The test also takes
    // the wrong turns between the two calls.
    TEST_F (Win32ApiTest, InterfaceDetailFollowsTheTwoCallProtocol)
    {
        plug ("ostro2");
        const HDEVINFO set = SetupDiGetClassDevsW (&GUID_DEVINTERFACE_SYNC_STREAM, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        ASSERT_NE (set, INVALID_HANDLE_VALUE);
        SP_DEVICE_INTERFACE_DATA data {};
        // SetupAPI structures carry their own size, which the caller has to fill in before passing
        // them.
        data.cbSize = sizeof (data);
        ASSERT_TRUE (SetupDiEnumDeviceInterfaces (set, nullptr, &GUID_DEVINTERFACE_SYNC_STREAM, 0, &data));
        // With one unit plugged, index 0 is the whole list. ERROR_NO_MORE_ITEMS at index 1 is how
        // an enumerating loop tells the end from a real failure.
        EXPECT_FALSE (SetupDiEnumDeviceInterfaces (set, nullptr, &GUID_DEVINTERFACE_SYNC_STREAM, 1, &data));
        EXPECT_EQ (GetLastError(), ERROR_NO_MORE_ITEMS);

        DWORD required = 0;
        EXPECT_FALSE (SetupDiGetDeviceInterfaceDetailW (set, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ (GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        const auto pathLength = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path.size();
        // The size is the 4-byte cbSize field, then the path and its terminator in 2-byte
        // characters, with no padding: a path of 80 characters needs 4 + 81 * 2 = 166 bytes.
        EXPECT_EQ (required, 4 + (pathLength + 1) * sizeof (WCHAR));

        std::vector<std::uint8_t> buffer (required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (buffer.data());
        // cbSize is the size of the fixed structure, not of the buffer. 6 is the packed size, 4 +
        // 2 bytes, that 32-bit clients use; a 64-bit client has to give 8, the size padded to the
        // structure's alignment.
        detail->cbSize = 6;
        EXPECT_FALSE (SetupDiGetDeviceInterfaceDetailW (set, &data, detail, required, nullptr, nullptr));
        EXPECT_EQ (GetLastError(), ERROR_INVALID_USER_BUFFER);
        detail->cbSize = 8;
        // cbSize is right by now, so it is the length, one byte short, that gets refused.
        EXPECT_FALSE (SetupDiGetDeviceInterfaceDetailW (set, &data, detail, required - 1, nullptr, nullptr));
        EXPECT_EQ (GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_TRUE (SetupDiGetDeviceInterfaceDetailW (set, &data, detail, required, nullptr, nullptr));
        EXPECT_EQ (std::wcslen (detail->DevicePath), pathLength);

        EXPECT_TRUE (SetupDiDestroyDeviceInfoList (set));
        EXPECT_FALSE (SetupDiDestroyDeviceInfoList (set));
        EXPECT_EQ (GetLastError(), ERROR_INVALID_HANDLE);
    }

    // Shared between the test and the thread that runs the callback: the events are guarded by the
    // mutex, the flags are atomic. A log has to outlive its registration, since the callback
    // writes to it through the context pointer.
    struct NotificationLog
    {
        std::mutex mutex;
        std::vector<std::pair<CM_NOTIFY_ACTION, std::wstring>> events;
        std::atomic<bool> inCallback = false;
        std::atomic<bool> holdNext = false;     // the next callback waits for release, then lingers
        std::atomic<bool> release = false;

        std::size_t count()
        {
            std::lock_guard lock (mutex);
            return events.size();
        }
    };

    // Stores each event in the NotificationLog passed as context. The checks are EXPECT and not
    // ASSERT because gtest's ASSERT macros return without a value, which a function returning
    // DWORD can't do.
    DWORD CALLBACK record (HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data, DWORD size)
    {
        auto& log = *static_cast<NotificationLog*> (context);
        log.inCallback = true;
        EXPECT_EQ (data->FilterType, CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE);
        EXPECT_TRUE (IsEqualGUID (&data->u.DeviceInterface.ClassGuid, &GUID_DEVINTERFACE_SYNC_STREAM));
        // The size covers the link actually sent and not the declared structure: everything before
        // SymbolicLink, then the characters and the terminator. A link of 80 characters adds 162
        // bytes.
        EXPECT_EQ (size, offsetof (CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink)
                             + (std::wcslen (data->u.DeviceInterface.SymbolicLink) + 1) * sizeof (WCHAR));
        // The exchange clears the flag as it reads it, so one callback is held and later ones run
        // straight through.
        if (log.holdNext.exchange (false))
        {
            // The wait is bounded at 30000 sleeps of at least 1 ms, so a test that fails before
            // setting release doesn't leave this thread waiting forever.
            for (int waited = 0; ! log.release && waited < 30000; ++waited)
                Sleep (1);
            // The test sets release just before it unregisters. Lingering here keeps the callback
            // running while CM_Unregister_Notification is called, so a version that returned
            // without waiting would be caught.
            Sleep (100);
        }
        {
            // The lock is taken only for the append. Held during the wait above, it would block
            // count() in the test.
            std::lock_guard lock (log.mutex);
            log.events.emplace_back (action, data->u.DeviceInterface.SymbolicLink);
        }
        // Cleared last, after the event is stored, so a false flag once a callback has begun means
        // that its event is in the log.
        log.inCallback = false;
        return ERROR_SUCCESS;
    }

    TEST_F (Win32ApiTest, RegisteredClientHearsOfArrivalAndRemovalAndUnregisterWaitsForTheCallback)
    {
        // Four 4-byte fields make 16 bytes, and the union's largest member, an instance ID of 200
        // two-byte characters, makes 400: 416 in all.
        static_assert (sizeof (CM_NOTIFY_FILTER) == 416);
        NotificationLog log;
        CM_NOTIFY_FILTER filter {};
        filter.cbSize = sizeof (filter);
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = GUID_DEVINTERFACE_SYNC_STREAM;
        HCMNOTIFICATION notification = nullptr;
        ASSERT_EQ (CM_Register_Notification (&filter, &log, record, &notification), CR_SUCCESS);

        const auto unit = plug ("metraxa");
        ASSERT_TRUE (eventually ([&log] { return log.count() == 1; }));
        // The path has to be read while the unit is plugged in; the removal event is compared with
        // it after the interface has gone.
        const auto path = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path;
        devctl ({ "unplug", std::to_string (unit) });
        ASSERT_TRUE (eventually ([&log] { return log.count() == 2; }));
        EXPECT_EQ (log.events[0], std::make_pair (CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, path));
        EXPECT_EQ (log.events[1], std::make_pair (CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, path));

        // Set before the unit is plugged in, or its arrival callback could run through before it
        // was told to wait.
        log.holdNext = true;
        plug ("kavel");
        ASSERT_TRUE (eventually ([&log] { return log.inCallback.load(); }));
        log.release = true;
        EXPECT_EQ (CM_Unregister_Notification (notification), CR_SUCCESS);
        EXPECT_FALSE (log.inCallback) << "unregistering returned while a callback ran";
        // The held arrival is the third event, after the first unit's arrival and removal. Its
        // presence shows that the callback finished its work and wasn't abandoned.
        EXPECT_EQ (log.count(), 3u);

        // Any size other than that of the whole structure would do; the filter is otherwise the
        // one accepted above, so the refusal can only come from cbSize.
        filter.cbSize = 400;
        EXPECT_EQ (CM_Register_Notification (&filter, &log, record, &notification), CR_INVALID_STRUCTURE_SIZE);
    }

    // As on the system it stands for, a registration outlives the device host: the host's death
    // removes the devices its handles were open on, and a new host's devices arrive again, also
    // at a registration made while no host served.
    TEST_F (Win32ApiTest, NotificationsOutliveTheDeviceHost)
    {
        CM_NOTIFY_FILTER filter {};
        filter.cbSize = sizeof (filter);
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = GUID_DEVINTERFACE_SYNC_STREAM;
        NotificationLog log, lateLog;
        HCMNOTIFICATION notification = nullptr, lateNotification = nullptr;
        ASSERT_EQ (CM_Register_Notification (&filter, &log, record, &notification), CR_SUCCESS);

        plug ("metraxa");
        ASSERT_TRUE (eventually ([&log] { return log.count() == 1; }));
        const auto path = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path;
        // Opened and mapped before the host is killed, so that there is a live handle whose device
        // disappears under it.
        const HANDLE handle = client::openShared (path);
        ASSERT_NE (client::mapBlock (handle), nullptr);

        killHost();
        ASSERT_TRUE (eventually ([&log] { return log.count() == 2; }));
        EXPECT_EQ (log.events[1], std::make_pair (CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, path));
        // The handle itself stays open until CloseHandle below, so the request fails with a
        // missing device and not with an invalid handle.
        const auto start = client::startStream (handle);
        EXPECT_FALSE (start.ok) << "the handle's device is gone";
        EXPECT_EQ (start.error, static_cast<DWORD> (ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_TRUE (client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).empty());
        ASSERT_EQ (CM_Register_Notification (&filter, &lateLog, record, &lateNotification), CR_SUCCESS) << "no host serves";

        startHost();
        plug ("metraxa");
        // True when the latest event is an arrival at the path seen before the host died, which
        // also requires the new unit to get the same path. It takes the lock because callbacks may
        // still be appending.
        const auto arrivedAgain = [&path] (NotificationLog& heard)
        {
            std::lock_guard lock (heard.mutex);
            return ! heard.events.empty() && heard.events.back() == std::make_pair (CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, path);
        };
        // This log already holds an arrival at the same path and a removal, so the new arrival is
        // at least its third event. The late log began empty and needs no count.
        EXPECT_TRUE (eventually ([&] { return log.count() >= 3 && arrivedAgain (log); })) << "the unit on the same port arrives again";
        EXPECT_TRUE (eventually ([&] { return arrivedAgain (lateLog); }));

        CloseHandle (handle);
        EXPECT_EQ (CM_Unregister_Notification (notification), CR_SUCCESS);
        EXPECT_EQ (CM_Unregister_Notification (lateNotification), CR_SUCCESS);
    }

    TEST_F (Win32ApiTest, ControlRequestFailuresReachTheCallerAsWin32Errors)
    {
        const auto unit = std::to_string (plug ("metraxa,latency=123"));
        const auto path = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path;
        const HANDLE owner = client::openShared (path);
        const HANDLE other = client::openShared (path);
        // Both handles get their mapping here, which is what makes the later mapping request on
        // the second one a repeat.
        ASSERT_NE (client::mapBlock (owner), nullptr);
        ASSERT_NE (client::mapBlock (other), nullptr);
        ASSERT_TRUE (client::startStream (owner).ok);

        // Reading the latency doesn't require owning the stream: the handle that didn't start it
        // asks. The two bytes are little-endian, so 123 arrives as 123, 0.
        const auto latency = client::control (other, IOCTL_READ_DEVICE_LATENCY, {}, 2);
        EXPECT_TRUE (latency.ok);
        EXPECT_EQ (latency.bytes, 2u);
        EXPECT_EQ (latency.output, (std::vector<std::uint8_t> { 123, 0 }));

        struct Case
        {
            const char* what;
            HANDLE handle;
            DWORD code;
            std::vector<std::uint8_t> input;
            DWORD outputLength;
            const char* fault;
            DWORD error;
        };
        // The order of the driver's checks shows in the start cases. The stream is owned
        // throughout, yet a short input or a bad framing value is reported as such and not as
        // ERROR_BUSY, so the input is checked before ownership.
        const Case cases[] {
            { "start while another handle owns the stream", other, IOCTL_START_STREAM, { 0, 0, 0, 0 }, 4, nullptr, ERROR_BUSY },
            { "start with a 3-byte input", other, IOCTL_START_STREAM, { 0, 0, 0 }, 4, nullptr, ERROR_INSUFFICIENT_BUFFER },
            { "start with framing 2", other, IOCTL_START_STREAM, { 2, 0, 0, 0 }, 4, nullptr, ERROR_INVALID_PARAMETER },
            { "stop from a handle that does not own", other, IOCTL_STOP_STREAM, {}, 0, nullptr, ERROR_ACCESS_DENIED },
            { "an unknown control code", other, 0x80002020, {}, 0, nullptr, ERROR_INVALID_FUNCTION },
            { "a second mapping on one handle", other, IOCTL_MAP_SHARED_BLOCK, {}, 8, nullptr, ERROR_ADDRESS_ALREADY_ASSOCIATED },
            { "latency from a unit that stalls it", other, IOCTL_READ_DEVICE_LATENCY, {}, 2, "latency-stall", ERROR_NOT_SUPPORTED },
            { "latency from a unit that never answers", other, IOCTL_READ_DEVICE_LATENCY, {}, 2, "latency-silence", ERROR_SEM_TIMEOUT },
        };
        for (const auto& each : cases)
        {
            // A fault is set just before its own request, so the cases ahead of it meet a unit
            // that still answers.
            if (each.fault != nullptr)
                devctl ({ "fault", unit, each.fault });
            const auto outcome = client::control (each.handle, each.code, each.input, each.outputLength);
            EXPECT_FALSE (outcome.ok) << each.what;
            EXPECT_EQ (outcome.error, each.error) << each.what;
            EXPECT_EQ (outcome.bytes, 0u) << each.what;
        }

        // The owner can still stop its stream, so none of the refused requests from the other
        // handle ended it or took it over.
        EXPECT_TRUE (client::control (owner, IOCTL_STOP_STREAM, {}, 0).ok);
        EXPECT_TRUE (CloseHandle (owner));
        EXPECT_TRUE (CloseHandle (other));
        EXPECT_FALSE (CloseHandle (other));
        EXPECT_EQ (GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE (client::control (other, IOCTL_READ_DEVICE_LATENCY, {}, 2).ok);
    }

    TEST_F (Win32ApiTest, WinUsbReadWithoutAnAnswerTimesOutAfterThePipePolicy)
    {
        plug ("metraxa");
        const auto path = client::enumerate (GUID_DEVINTERFACE_VENDOR_BULK).at (0).path;
        const HANDLE file = client::openExclusive (path);
        ASSERT_NE (file, INVALID_HANDLE_VALUE);
        // Asking for shared access doesn't help: the first handle was opened exclusively, and that
        // shuts out any second open.
        EXPECT_EQ (client::openShared (path), INVALID_HANDLE_VALUE);
        EXPECT_EQ (GetLastError(), ERROR_SHARING_VIOLATION);

        WINUSB_INTERFACE_HANDLE usb = nullptr;
        ASSERT_TRUE (WinUsb_Initialize (file, &usb));
        // In milliseconds. WinUSB sets no timeout on such a pipe by default, so without this the
        // unanswered read below could wait forever.
        ULONG timeout = 100;
        ASSERT_TRUE (WinUsb_SetPipePolicy (usb, 0x83, PIPE_TRANSFER_TIMEOUT, sizeof (timeout), &timeout));
        // The same call and value with another pipe address, so it is the address that is refused.
        EXPECT_FALSE (WinUsb_SetPipePolicy (usb, 0x02, PIPE_TRANSFER_TIMEOUT, sizeof (timeout), &timeout));
        EXPECT_EQ (GetLastError(), ERROR_INVALID_PARAMETER);

        UCHAR answer[64] {};
        // Starts at 99 to show that a read that timed out reports 0 bytes and doesn't leave the
        // count as it was.
        ULONG moved = 99;
        EXPECT_FALSE (WinUsb_ReadPipe (usb, 0x83, answer, sizeof (answer), &moved, nullptr));
        EXPECT_EQ (GetLastError(), ERROR_SEM_TIMEOUT);
        EXPECT_EQ (moved, 0u);
        // Bit 0x80 in an endpoint address marks the direction towards the host, so 0x83 can be
        // read but not written.
        EXPECT_FALSE (WinUsb_WritePipe (usb, 0x83, answer, 4, &moved, nullptr));
        EXPECT_EQ (GetLastError(), ERROR_INVALID_PARAMETER);
        // The WinUSB handle was built on the file handle, so it is freed first.
        EXPECT_TRUE (WinUsb_Free (usb));
        EXPECT_TRUE (CloseHandle (file));

        // The driver's interface is not a WinUSB function.
        const HANDLE stream = client::openShared (client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path);
        EXPECT_FALSE (WinUsb_Initialize (stream, &usb));
        EXPECT_EQ (GetLastError(), ERROR_INVALID_FUNCTION);
        CloseHandle (stream);
    }
}
