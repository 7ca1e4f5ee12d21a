/*
 * Starts a program with its standard output on a pipe, reads that output line by line under a time
 * limit, and collects its exit status. The constructor returns only once exec has succeeded, and
 * throws otherwise. The stored exit status marks the child as reaped: signals, waiting and the
 * destructor all depend on it. runCommand puts these steps together for a program that runs to its
 * end.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess (std::vector<std::string> arguments, std::vector<std::string> environment)
{
    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe");
    // Carries errno from a child whose exec failed; closed unread by a successful exec.
    int execFailure[2];
    if (::pipe2 (execFailure, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe");

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    std::vector<std::string> variables;
    for (char** each = environ; *each != nullptr; ++each)
        variables.emplace_back (*each);
    variables.insert (variables.end(), environment.begin(), environment.end());
    // These pointers refer into the strings, so both arrays are finished before the fork and the
    // strings stay untouched until exec.
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    // Taken before the fork, so that the child can compare it with its own parent.
    const auto parent = ::getpid();
    processId = ::fork();
    if (processId == 0)
        execChild (argv.data(), envp.data(), pipeEnds[1], execFailure[1], parent);

    ::close (pipeEnds[1]);
    ::close (execFailure[1]);
    output = pipeEnds[0];
    int childError = processId < 0 ? errno : 0;
    // A successful exec closes the child's write end, so the read gets end of file and no error; a
    // failed one delivers a whole int. The parent's copy of that end must be closed first, or this
    // read would never return.
    if (processId > 0 && ::read (execFailure[0], &childError, sizeof (childError)) != sizeof (childError))
        childError = 0;
    ::close (execFailure[0]);
    if (childError != 0)
    {
        // The destructor does not run when a constructor throws, so the child is reaped and the
        // pipe closed here.
        if (processId > 0)
            wait();
        ::close (output);
        throw std::runtime_error ("cannot start " + arguments.front() + ": " + std::strerror (childError));
    }
}

void ChildProcess::execChild (char* const argv[], char* const envp[], int stdoutPipe, int failurePipe, pid_t parent)
{
    // Only async-signal-safe calls between fork and exec: the test process has other threads.
    // The child dies with the thread that started it, so a test process that aborts, or is
    // killed at a time-out, leaves no process behind to hold its output open.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id reveals that.
    if (::getppid() != parent)
        ::_exit (127);
    ::dup2 (stdoutPipe, STDOUT_FILENO);
    ::execve (argv[0], argv, envp);
    // Saved at once, since the write may change errno.
    const int error = errno;
    [[maybe_unused]] const auto written = ::write (failurePipe, &error, sizeof (error));
    ::_exit (127);
}

ChildProcess::~ChildProcess()
{
    if (! exitStatus)
    {
        kill (SIGKILL);
        wait();
    }
    ::close (output);
}

std::optional<std::string> ChildProcess::readLine (std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        // Looked for before the clock is checked, so a line already buffered is returned even with
        // a limit of zero. After "ab\ncd" arrives, "ab" is returned and "cd" waits for the rest of
        // its line.
        if (const auto end = buffered.find ('\n'); end != std::string::npos)
        {
            auto line = buffered.substr (0, end);
            buffered.erase (0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now());
        pollfd watched { output, POLLIN, 0 };
        if (left.count() <= 0 || ::poll (&watched, 1, static_cast<int> (left.count())) <= 0)
            return std::nullopt;
        char chunk[512];
        const auto got = ::read (output, chunk, sizeof (chunk));
        if (got <= 0)
            return std::nullopt;
        buffered.append (chunk, static_cast<std::size_t> (got));
    }
}

void ChildProcess::kill (int signal)
{
    // Once reaped, the process id may belong to another process.
    if (! exitStatus)
        ::kill (processId, signal);
}

std::optional<int> ChildProcess::wait (std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (! exitStatus)
    {
        int status = 0;
        const auto reaped = ::waitpid (processId, &status, WNOHANG);
        // An exit code of 3 is stored as 3, and death by SIGKILL (9) as 137, as shells report it.
        if (reaped == processId)
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        else if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return exitStatus;
}

CommandResult runCommand (std::vector<std::string> arguments, std::vector<std::string> environment)
{
    ChildProcess command (std::move (arguments), std::move (environment));
    CommandResult result;
    while (const auto line = command.readLine())
        result.output += *line + "\n";
    // -1 stands for no status in time; it cannot clash with a real one, which is never negative.
    result.status = command.wait().value_or (-1);
    return result;
}
