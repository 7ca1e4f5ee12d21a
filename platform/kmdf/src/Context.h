#pragma once

// Per-thread execution context of kernel code on this platform: the process it runs in and the
// failures tests have injected.

#include "FaultInjection.h"
#include "Process.h"

#include <wdm.h>

#include <optional>

namespace kmdf::detail
{

Process& currentProcess() noexcept;

/** Runs the calling thread in the given process for its lifetime (a client's system call). */
class ProcessScope
{
public:
    explicit ProcessScope (Process& process) noexcept;
    ~ProcessScope();

    ProcessScope (const ProcessScope&) = delete;
    ProcessScope& operator= (const ProcessScope&) = delete;

private:
    Process* previous;
};

void attachTo (Process* process) noexcept;   // KeStackAttachProcess and its undo

/** The status a test injected for the next call of this kind, taken once. */
std::optional<NTSTATUS> takeInjectedFailure (InjectableCall call);

/** Pool allocations still live; the host compares counts across its lifetime. */
std::size_t livePoolAllocations();

} // namespace kmdf::detail
