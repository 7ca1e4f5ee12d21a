#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

/** A device host of its own for each test, on a socket in a private folder, with the calls of
    this process (and the clients it starts) pointed at it. */
class DeviceHostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A device host on this test's socket, serving once this returns. */
    void startHost();
    /** The device host dies, as a crash ends it: its clients are not told. */
    void killHost();

    /** Runs qtavo-devctl against this test's host; a test failure if it does not succeed. */
    std::string devctl (std::vector<std::string> arguments);
    /** Runs qtavo-devctl against this test's host: its exit status, and its output with what it wrote to standard error. */
    CommandResult runDevctl (std::vector<std::string> arguments);
    /** Plugs a unit and returns its id. */
    unsigned plug (const std::string& spec);

    /** Starts the Win32 test client in a process of its own. */
    std::unique_ptr<ChildProcess> startClient (std::vector<std::string> arguments);

    /** Waits (within a generous limit) until the condition holds. */
    template <typename Condition>
    static bool eventually (Condition condition)
    {
        const auto until = std::chrono::steady_clock::now() + ChildProcess::patience;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    std::string folder;
    std::string socketPath;
    std::unique_ptr<ChildProcess> host;
};
