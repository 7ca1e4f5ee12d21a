// The device host against clients that misbehave on the socket, and over many cycles.

#include "ControlClient.h"
#include "DeviceHostFixture.h"
#include "Socket.h"
#include "UnitDescription.h"
#include "Win32Client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
    class HostRobustnessTest : public DeviceHostTest
    {
    protected:
        // Opens a bare connection on which a test can send whatever bytes it likes. The receive
        // time-out of 30 s turns an answer that never comes into a failed receive instead of a
        // test that hangs.
        devlink::FileDescriptor connect()
        {
            auto socket = devlink::connectTo (socketPath);
            EXPECT_TRUE (socket.valid());
            const timeval patience { ChildProcess::patience.count(), 0 };
            ::setsockopt (socket.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof (patience));
            return socket;
        }

        /** The next message, if it is an answer (or an event); nothing otherwise. */
        template <typename Message>
        static std::optional<Message> receive (int socket)
        {
            // The result is empty in three cases: no datagram arrived, its bytes did not decode,
            // or it holds a message of another type, for which get_if gives null. The wanted
            // message is copied out because the decoded one ends with this call.
            const auto datagram = devlink::receiveDatagram (socket);
            auto message = datagram ? devlink::decodeHostMessage (datagram->bytes) : std::nullopt;
            auto* wanted = message ? std::get_if<Message> (&*message) : nullptr;
            return wanted == nullptr ? std::nullopt : std::optional (*wanted);
        }

        static std::optional<devlink::Answer> receiveAnswer (int socket) { return receive<devlink::Answer> (socket); }

        static std::vector<std::uint8_t> bytes (const devlink::Request& request) { return devlink::encode (request); }

        /** A metraxa streaming to a handle of this process, as a playing plug-in holds it; no block if it did not start. */
        struct Stream
        {
            std::wstring path;
            HANDLE owner = INVALID_HANDLE_VALUE;
            SharedSyncBlock* block = nullptr;
        };

        Stream startStream()
        {
            plug ("metraxa");
            Stream stream;
            // When no unit is listed, at throws and the test fails here, where an index would read
            // past the end.
            stream.path = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path;
            stream.owner = client::openShared (stream.path);
            if (auto* block = client::mapBlock (stream.owner); block != nullptr && client::startStream (stream.owner).ok)
                stream.block = block;
            return stream;
        }

        /** The stream runs still; its owner stops it and closes. */
        static void expectRunningThenStop (const Stream& stream)
        {
            // Needs a stream whose block is not null, which the tests assert right after
            // startStream. The stop goes through the same handle that started the stream.
            EXPECT_EQ (std::atomic_ref (stream.block->streamRunning).load(), 1u);
            EXPECT_TRUE (client::control (stream.owner, IOCTL_STOP_STREAM, {}, 0).ok);
            CloseHandle (stream.owner);
        }
    };

    // Status codes travel as signed 32-bit values, so an NTSTATUS error with its top bit set is
    // negative: 0xC000000D becomes -1073741811.
    constexpr std::int32_t invalidParameter = static_cast<std::int32_t> (0xC000000D);
    constexpr std::int32_t invalidDeviceRequest = static_cast<std::int32_t> (0xC0000010);

    TEST_F (HostRobustnessTest, MalformedMessagesGetAnErrorAndLeaveOtherClientsAlone)
    {
        // This stream belongs to another client and runs through all the cases below, so harm done
        // to it by a bad message shows at the end.
        const auto stream = startStream();
        ASSERT_NE (stream.block, nullptr);

        const auto open = bytes (devlink::OpenInterface { client::narrow (stream.path), 3, 3 });
        // One valid open request serves for two broken ones, the first three bytes short and the
        // second one byte too long: a message has to fill its datagram exactly.
        auto truncated = open;
        truncated.resize (open.size() - 3);
        auto trailing = open;
        trailing.push_back (0);
        auto hugeString = bytes (devlink::OpenInterface { "x", 3, 3 });
        // Bytes 0 and 1 hold the message type and the next four the string's length, lowest byte
        // first. FF FF FF 7F claims 2147483647 characters where only one follows.
        hugeString[2] = 0xFF, hugeString[3] = 0xFF, hugeString[4] = 0xFF, hugeString[5] = 0x7F;
        auto badFault = bytes (devlink::InjectFault { 1, devlink::Fault::deadEndpoint, 1 });
        // Two bytes of type and four of unit id come first, so byte 6 is where the kind of fault
        // begins.
        badFault[6] = 9;

        // The first eight cases are refused as messages. The last two are well formed but need a
        // file opened on the same connection, which never happens here, hence their different
        // status.
        struct Case { const char* what; std::vector<std::uint8_t> datagram; std::int32_t status; };
        const Case cases[] {
            { "an empty datagram", {}, invalidParameter },
            { "half a type", { 1 }, invalidParameter },
            { "an unknown type", { 0x40, 0 }, invalidParameter },
            { "a truncated open", truncated, invalidParameter },
            { "stray bytes after an open", trailing, invalidParameter },
            { "a string longer than the datagram", hugeString, invalidParameter },
            { "a fault that does not exist", badFault, invalidParameter },
            { "a datagram over the size limit", std::vector<std::uint8_t> (devlink::maxMessageBytes + 100, 0), invalidParameter },
            { "a control request without an open file", bytes (devlink::IoControl { IOCTL_STOP_STREAM, 0, {} }), invalidDeviceRequest },
            { "a close without an open file", bytes (devlink::CloseFile {}), invalidDeviceRequest },
        };

        // All cases share one connection, and each is answered before the next is sent. Were the
        // host to close it on an error, the following case would fail.
        auto socket = connect();
        for (const auto& each : cases)
        {
            ASSERT_TRUE (devlink::sendDatagram (socket.get(), each.datagram)) << each.what;
            const auto answer = receiveAnswer (socket.get());
            ASSERT_TRUE (answer.has_value()) << each.what;
            EXPECT_EQ (answer->status, each.status) << each.what;
        }

        // The same connection still serves, and the other client's stream is untouched.
        ASSERT_TRUE (devlink::sendDatagram (socket.get(), bytes (devlink::ListUnits {})));
        const auto listed = receiveAnswer (socket.get());
        ASSERT_TRUE (listed.has_value());
        EXPECT_EQ (std::get<std::vector<devlink::UnitInfo>> (listed->result).size(), 1u);
        expectRunningThenStop (stream);
    }

    TEST_F (HostRobustnessTest, ClientThatSendsFasterThanTheHostAnswersGetsEveryAnswer)
    {
        auto socket = connect();
        const auto request = bytes (devlink::EnumerateInterfaces {});
        // Without blocking, a send into a full queue fails at once and ends the loop below. A
        // blocking send could wait for ever, since nobody reads the answers meanwhile.
        ASSERT_EQ (::fcntl (socket.get(), F_SETFL, O_NONBLOCK), 0);

        // Send until the socket pushes back, without reading a single answer.
        int sent = 0;
        // The cap ends the loop even if the queue never fills. MSG_NOSIGNAL makes a closed
        // connection a failed send rather than a SIGPIPE that would kill the test process.
        while (sent < 20000 && ::send (socket.get(), request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (request.size()))
            ++sent;
        ASSERT_GT (sent, 100);
        // Clearing the flags makes the socket block again, so the receives below wait for their
        // answer up to the time-out set in connect.
        ASSERT_EQ (::fcntl (socket.get(), F_SETFL, 0), 0);

        // One answer is expected for each request sent, so a single lost one leaves the last
        // receive empty and fails the test.
        for (int i = 0; i < sent; ++i)
        {
            const auto answer = receiveAnswer (socket.get());
            ASSERT_TRUE (answer.has_value()) << "answer " << i << " of " << sent;
            EXPECT_EQ (answer->status, 0);
        }
        EXPECT_EQ (client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).size(), 0u);
    }

    // A subscriber that stops reading fills its own queue of events and is dropped; no request of
    // anyone else waits for it, while a unit streams and its owner keeps asking for its latency.
    TEST_F (HostRobustnessTest, SubscribersThatStopReadingAreDroppedWithoutHoldingUpAnyoneElse)
    {
        const auto stream = startStream();
        ASSERT_NE (stream.block, nullptr);

        devlink::Guid streamClass;
        std::memcpy (streamClass.data(), &GUID_DEVINTERFACE_SYNC_STREAM, streamClass.size());
        // The answer to the subscription is read here, so that whatever arrives on the socket
        // afterwards is an event.
        const auto subscribe = [this, &streamClass] {
            auto socket = connect();
            EXPECT_TRUE (devlink::sendDatagram (socket.get(), bytes (devlink::Subscribe { streamClass })));
            const auto answer = receiveAnswer (socket.get());
            EXPECT_TRUE (answer.has_value() && answer->status == 0);
            return socket;
        };
        std::vector<devlink::FileDescriptor> stalled;
        for (int i = 0; i < 8; ++i)
            stalled.push_back (subscribe());
        // The ninth subscriber reads every event, which shows that delivery goes on while the
        // other eight stall.
        const auto reader = subscribe();

        // No request waits for a stalled subscriber: eight of them, each given a 5-s send time-out,
        // would hold one 40 s.
        constexpr auto prompt = std::chrono::seconds (10);
        using Clock = std::chrono::steady_clock;
        const auto since = [] (Clock::time_point start) { return Clock::now() - start; };

        // The streaming client reads the latency on a handle of its own meanwhile, as the plug-in's poller does.
        Clock::duration slowestRead {};
        // If an ASSERT leaves the test early, the jthread's destructor requests the stop and
        // joins. It is declared after the variables it captures, so they outlive it.
        std::jthread poller ([&] (std::stop_token stop) {
            while (! stop.stop_requested())
            {
                const auto start = Clock::now();
                const HANDLE reading = client::openShared (stream.path);
                EXPECT_TRUE (client::control (reading, IOCTL_READ_DEVICE_LATENCY, {}, 2).ok);
                CloseHandle (reading);
                // Each measurement covers opening, asking and closing. The maximum needs no lock,
                // because the test reads it only after the join.
                slowestRead = std::max (slowestRead, since (start));
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

        devlink::ControlClient control (socketPath);
        // Every request is timed, so one slow answer fails the test even if it is correct. A
        // missing answer becomes status -1 with an empty result, which the checks on the result
        // then reject.
        const auto call = [&] (const char* what, const devlink::Request& request) {
            const auto start = Clock::now();
            auto answer = control.call (request);
            EXPECT_LT (since (start), prompt) << what;
            return answer.value_or (devlink::Answer { -1, 0, {} });
        };
        // Polls with a zero time-out and reads nothing, so looking at a stalled subscriber does
        // not make room in its queue. POLLHUP is reported whether or not it was asked for.
        const auto dropped = [] (const devlink::FileDescriptor& socket) {
            pollfd watched { socket.get(), POLLRDHUP, 0 };
            return ::poll (&watched, 1, 0) > 0 && (watched.revents & POLLHUP) != 0;
        };
        // An ASSERT in a lambda returns from the lambda only, so the test itself goes on. The loop
        // below looks at HasFailure for that reason.
        const auto expectEvent = [&reader] (devlink::EventAction action, const std::string& eventPath) {
            const auto event = receive<devlink::Event> (reader.get());
            ASSERT_TRUE (event.has_value());
            EXPECT_EQ (event->action, action);
            EXPECT_EQ (event->path, eventPath);
        };

        int cycles = 0;
        // Each cycle causes an arrival and a removal, so a stalled subscriber has at most 800
        // events to fill its queue. The loop ends as soon as all eight are dropped.
        for (; cycles < 400 && ! std::all_of (stalled.begin(), stalled.end(), dropped) && ! HasFailure(); ++cycles)
        {
            const auto plugged = call ("plug", *devlink::parseUnitDescription ("kavel"));
            // The pointer refers into the answer held by plugged, which has to stay alive until
            // the unit is unplugged below.
            const auto* units = std::get_if<std::vector<devlink::UnitInfo>> (&plugged.result);
            ASSERT_TRUE (units != nullptr && units->size() == 1);
            expectEvent (devlink::EventAction::arrival, units->front().streamPath);
            const auto listed = call ("list", devlink::ListUnits {});
            const auto* present = std::get_if<std::vector<devlink::UnitInfo>> (&listed.result);
            // The two units are the streaming metraxa and the kavel just plugged.
            EXPECT_TRUE (present != nullptr && present->size() == 2);
            EXPECT_EQ (call ("unplug", devlink::UnplugUnit { units->front().unitId }).status, 0);
            expectEvent (devlink::EventAction::removal, units->front().streamPath);
        }
        poller.request_stop();
        poller.join();

        for (const auto& each : stalled)
            EXPECT_TRUE (dropped (each)) << "after " << cycles << " plugs and unplugs";
        EXPECT_LT (slowestRead, prompt);
        expectRunningThenStop (stream);
    }

    std::size_t openDescriptors (pid_t process)
    {
        // On Linux this folder has one entry for each descriptor the process holds, and the
        // iterator leaves out the dot entries, so the distance is the count.
        const auto folder = "/proc/" + std::to_string (process) + "/fd";
        return static_cast<std::size_t> (std::distance (std::filesystem::directory_iterator (folder), std::filesystem::directory_iterator()));
    }

    std::size_t residentKilobytes (pid_t process)
    {
        std::ifstream status ("/proc/" + std::to_string (process) + "/status");
        for (std::string line; std::getline (status, line);)
            if (line.starts_with ("VmRSS:"))
                return std::stoul (line.substr (6));
        return 0;
    }

    TEST_F (HostRobustnessTest, HostMemoryAndDescriptorsStayFlatOverOpenMapCloseCycles)
    {
        plug ("metraxa");
        const auto path = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path;
        // The ASSERTs end only the cycle they fail in, and the loops below carry on with the next.
        const auto cycle = [&path] {
            const HANDLE handle = client::openShared (path);
            ASSERT_NE (handle, INVALID_HANDLE_VALUE);
            auto* block = client::mapBlock (handle);
            ASSERT_NE (block, nullptr);
            std::atomic_ref (block->targetFill).store (480);
            ASSERT_TRUE (CloseHandle (handle));
        };

        // These first cycles let one-time allocations happen before the baseline is taken, so that
        // they do not count as growth.
        for (int i = 0; i < 100; ++i)
            cycle();
        // One descriptor lost per cycle would leave 1000 more than this baseline. The memory bound
        // of 1024 kB allows about 1 kB for each of the 1000 cycles.
        const auto descriptorsBefore = openDescriptors (host->pid());
        const auto memoryBefore = residentKilobytes (host->pid());
        for (int i = 0; i < 1000; ++i)
            cycle();
        // Session threads end asynchronously after their connection closes.
        EXPECT_TRUE (eventually ([&] { return openDescriptors (host->pid()) <= descriptorsBefore; }))
            << openDescriptors (host->pid()) << " descriptors, " << descriptorsBefore << " before";
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
        // Under the sanitizers freed memory is held back on purpose; the leak check at the host's
        // exit (which the fixture requires to be clean) stands in for this bound there.
        EXPECT_LT (residentKilobytes (host->pid()), memoryBefore + 1024) << "resident kB before: " << memoryBefore;
#else
        // Keeps the variable used in sanitizer builds, where the comparison is left out, so that
        // the compiler does not warn about it.
        static_cast<void> (memoryBefore);
#endif
    }
}
