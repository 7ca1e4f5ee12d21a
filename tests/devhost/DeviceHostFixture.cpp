/*
 * Gives each test a device host process of its own and takes it down again. SetUp creates the
 * folder, derives the socket path from it and exports that path before it starts the host, because
 * the host, qtavo-devctl and the clients are all given the same path. TearDown ends the host first
 * and deletes the folder last.
 */
#include "DeviceHostFixture.h"


#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

void DeviceHostTest::SetUp()
{
    char name[] = "/tmp/qtavo-devhost-test-XXXXXX";
    ASSERT_NE (::mkdtemp (name), nullptr);
    folder = name;
    socketPath = folder + "/devhost.sock";
    ::setenv ("QTAVO_DEVHOST_SOCKET", socketPath.c_str(), 1);
    startHost();
}

void DeviceHostTest::startHost()
{
    host = std::make_unique<ChildProcess> (std::vector<std::string> { QTAVO_DEVHOST_PATH, "--socket", socketPath });
    const auto ready = host->readLine();
    ASSERT_TRUE (ready.has_value() && ready->starts_with ("serving")) << "the device host did not start";
}

void DeviceHostTest::killHost()
{
    host->kill (SIGKILL);
    EXPECT_EQ (host->wait(), 128 + SIGKILL);
    host.reset();
}

void DeviceHostTest::TearDown()
{
    if (host != nullptr)
    {
        // SIGTERM lets the host end by itself, so its exit status can be checked. After killHost
        // the pointer is null and this step is skipped.
        host->kill (SIGTERM);
        EXPECT_EQ (host->wait(), 0) << "the device host did not stop cleanly";
        host.reset();
    }
    ::unsetenv ("QTAVO_DEVHOST_SOCKET");
    std::filesystem::remove_all (folder);
}

std::string DeviceHostTest::devctl (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), { QTAVO_DEVCTL_PATH, "--socket", socketPath });
    const auto result = runCommand (arguments);
    EXPECT_EQ (result.status, 0) << result.output;
    return result.output;
}

CommandResult DeviceHostTest::runDevctl (std::vector<std::string> arguments)
{
    // Through a shell that joins standard error to the output: the reason for a failure goes there.
    arguments.insert (arguments.begin(), { "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", QTAVO_DEVCTL_PATH, "--socket", socketPath });
    return runCommand (arguments);
}

unsigned DeviceHostTest::plug (const std::string& spec)
{
    const auto listed = devctl ({ "plug", spec });
    // Conversion stops at the first character that is not a digit, so output that opens with 2 and
    // a tab gives 2. Output without a leading number gives 0.
    return static_cast<unsigned> (std::strtoul (listed.c_str(), nullptr, 10));
}

std::unique_ptr<ChildProcess> DeviceHostTest::startClient (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), QTAVO_DEVICE_CLIENT_PATH);
    return std::make_unique<ChildProcess> (std::move (arguments), std::vector<std::string> { "QTAVO_DEVHOST_SOCKET=" + socketPath });
}
