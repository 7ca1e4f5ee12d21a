// The device host against clients that misbehave on the socket, and over many cycles.

#include "DeviceHostFixture.h"
#include "Socket.h"
#include "Win32Client.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace
{
    class HostRobustnessTest : public DeviceHostTest
    {
    protected:
        devlink::FileDescriptor connect()
        {
            auto socket = devlink::connectTo (socketPath);
            EXPECT_TRUE (socket.valid());
            const timeval patience { ChildProcess::patience.count(), 0 };
            ::setsockopt (socket.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof (patience));
            return socket;
        }

        static std::optional<devlink::Answer> receiveAnswer (int socket)
        {
            const auto datagram = devlink::receiveDatagram (socket);
            auto message = datagram ? devlink::decodeHostMessage (datagram->bytes) : std::nullopt;
            auto* answer = message ? std::get_if<devlink::Answer> (&*message) : nullptr;
            return answer == nullptr ? std::nullopt : std::optional (*answer);
        }

        static std::vector<std::uint8_t> bytes (const devlink::Request& request) { return devlink::encode (request); }
    };

    constexpr std::int32_t invalidParameter = static_cast<std::int32_t> (0xC000000D);
    constexpr std::int32_t invalidDeviceRequest = static_cast<std::int32_t> (0xC0000010);

    TEST_F (HostRobustnessTest, MalformedMessagesGetAnErrorAndLeaveOtherClientsAlone)
    {
        plug ("metraxa");
        const auto path = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).at (0).path;
        const HANDLE owner = client::openShared (path);
        auto* block = client::mapBlock (owner);
        ASSERT_NE (block, nullptr);
        ASSERT_TRUE (client::startStream (owner).ok);

        const auto open = bytes (devlink::OpenInterface { client::narrow (path), 3, 3 });
        auto truncated = open;
        truncated.resize (open.size() - 3);
        auto trailing = open;
        trailing.push_back (0);
        auto hugeString = bytes (devlink::OpenInterface { "x", 3, 3 });
        hugeString[2] = 0xFF, hugeString[3] = 0xFF, hugeString[4] = 0xFF, hugeString[5] = 0x7F;
        auto badFault = bytes (devlink::InjectFault { 1, devlink::Fault::deadEndpoint, 1 });
        badFault[6] = 9;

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
        EXPECT_EQ (std::atomic_ref (block->streamRunning).load(), 1u);
        EXPECT_TRUE (client::control (owner, IOCTL_STOP_STREAM, {}, 0).ok);
        CloseHandle (owner);
    }

    TEST_F (HostRobustnessTest, ClientThatSendsFasterThanTheHostAnswersGetsEveryAnswer)
    {
        auto socket = connect();
        const auto request = bytes (devlink::EnumerateInterfaces {});
        ASSERT_EQ (::fcntl (socket.get(), F_SETFL, O_NONBLOCK), 0);

        // Send until the socket pushes back, without reading a single answer.
        int sent = 0;
        while (sent < 20000 && ::send (socket.get(), request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (request.size()))
            ++sent;
        ASSERT_GT (sent, 100);
        ASSERT_EQ (::fcntl (socket.get(), F_SETFL, 0), 0);

        for (int i = 0; i < sent; ++i)
        {
            const auto answer = receiveAnswer (socket.get());
            ASSERT_TRUE (answer.has_value()) << "answer " << i << " of " << sent;
            EXPECT_EQ (answer->status, 0);
        }
        EXPECT_EQ (client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM).size(), 0u);
    }

    std::size_t openDescriptors (pid_t process)
    {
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
        const auto cycle = [&path] {
            const HANDLE handle = client::openShared (path);
            ASSERT_NE (handle, INVALID_HANDLE_VALUE);
            auto* block = client::mapBlock (handle);
            ASSERT_NE (block, nullptr);
            std::atomic_ref (block->targetFill).store (480);
            ASSERT_TRUE (CloseHandle (handle));
        };

        for (int i = 0; i < 100; ++i)
            cycle();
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
        static_cast<void> (memoryBefore);
#endif
    }
}
