#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace
{
/** The exit status of a process this one reaps (128 + signal when killed); nothing when it has
    not ended within the limit. */
std::optional<int> reap (pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return std::nullopt;
}
} // namespace

/** A test process that ends without running its destructors (an abort, a time-out's kill) must
    not leave its device host running: an orphan holds the test's output open and keeps the test
    runner waiting for its time-out. Here a stand-in for the test process starts a device host
    and ends at once; this process adopts the orphans of its children, so it sees how the host
    ends. */
TEST (ChildProcess, ADeviceHostDiesWithTheProcessThatStartedIt)
{
    ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
    char name[] = "/tmp/qtavo-child-test-XXXXXX";
    ASSERT_NE (::mkdtemp (name), nullptr);
    const std::string socketPath = std::string (name) + "/devhost.sock";
    int report[2];
    ASSERT_EQ (::pipe (report), 0);

    const auto testProcess = ::fork();
    ASSERT_GE (testProcess, 0);
    if (testProcess == 0)
    {
        ChildProcess host ({ QTAVO_DEVHOST_PATH, "--socket", socketPath });
        const auto ready = host.readLine();
        const pid_t hostId = ready.has_value() && ready->starts_with ("serving") ? host.pid() : -1;
        [[maybe_unused]] const auto written = ::write (report[1], &hostId, sizeof (hostId));
        ::_exit (0);   // no destructor runs, as in an abort
    }

    ::close (report[1]);
    pid_t hostId = -1;
    [[maybe_unused]] const auto got = ::read (report[0], &hostId, sizeof (hostId));
    ::close (report[0]);
    EXPECT_EQ (reap (testProcess, ChildProcess::patience), 0);
    ASSERT_GT (hostId, 0) << "the device host did not start";

    const auto hostEnd = reap (hostId, ChildProcess::patience);
    EXPECT_EQ (hostEnd, 128 + SIGKILL) << "the device host outlived the process that started it";
    if (! hostEnd.has_value())
    {
        ::kill (hostId, SIGKILL);
        reap (hostId, ChildProcess::patience);
    }

    ::prctl (PR_SET_CHILD_SUBREAPER, 0);
    std::filesystem::remove_all (name);
}
