#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

/** A process a test starts, with its standard output on a pipe. The destructor kills and reaps
    it, so no test leaves a process behind, whatever fails; and the process is killed when the
    thread that started it ends, should the test process end without destructors (an abort, a
    time-out's kill). Start it from the test's own thread, not from one that ends before it. */
class ChildProcess
{
public:
    static constexpr std::chrono::seconds patience { 30 };

    /** environment: NAME=value entries added to this process's own. */
    ChildProcess (std::vector<std::string> arguments, std::vector<std::string> environment = {});
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    pid_t pid() const noexcept { return processId; }

    /** The next line of output; nothing at its end or when none comes within the limit. */
    std::optional<std::string> readLine (std::chrono::milliseconds limit = patience);

    void kill (int signal);
    /** The exit status (or 128 + signal); nothing if it has not ended within the limit. */
    std::optional<int> wait (std::chrono::milliseconds limit = patience);

private:
    [[noreturn]] static void execChild (char* const argv[], char* const envp[], int stdoutPipe, int failurePipe, pid_t parent);

    pid_t processId = -1;
    int output = -1;
    std::string buffered;
    std::optional<int> exitStatus;
};

/** Runs a command to its end and returns its exit status and output. */
struct CommandResult
{
    int status = -1;
    std::string output;
};
CommandResult runCommand (std::vector<std::string> arguments, std::vector<std::string> environment = {});
