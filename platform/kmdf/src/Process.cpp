/*
 * Models processes that each hold a list of views, which are further mappings of the pool pages
 * behind a memory descriptor list. A thread-local pointer names the process a thread runs in;
 * scopes and the attach calls swap it, and user-mode mapping and unmapping act on the process it
 * names. A registry of live processes lets a raw pointer be checked before use, and lets all of
 * them be asked whether they still map a list. Where both locks are needed, the registry's is
 * taken first and then the process's own.
 */
#include "Process.h"

#include "Context.h"
#include "Mdl.h"
#include "Verifier.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace kmdf
{

namespace
{
    std::mutex processesMutex;
    std::set<const Process*> processes;

    // Null stands for the system process, so a thread that never attached needs no setup.
    thread_local Process* current = nullptr;

    std::size_t viewLength (const _MDL& mdl)
    {
        const auto page = static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
        // The offset counts towards the size: with 4096-byte pages, an offset of 904 and a length
        // of 4000 span 4904 bytes and need 8192, although the length alone would fit one page.
        return (mdl.offsetInPage + mdl.length + page - 1) / page * page;
    }
}

Process::Process (std::string name) : processName (std::move (name))
{
    std::lock_guard lock (processesMutex);
    processes.insert (this);
}

Process::~Process()
{
    std::lock_guard lock (processesMutex);
    processes.erase (this);
}

Process& Process::system()
{
    // Created on first use, and registered by its constructor like any other, so findProcess
    // accepts it too.
    static Process systemProcess ("System");
    return systemProcess;
}

std::size_t Process::viewCount() const
{
    std::lock_guard lock (mutex);
    return views.size();
}

bool Process::hasViewAt (const void* address) const
{
    std::lock_guard lock (mutex);
    return std::any_of (views.begin(), views.end(), [address] (const View& view) { return view.address == address; });
}

std::optional<Process::ViewBacking> Process::viewBacking (const void* address) const
{
    std::lock_guard lock (mutex);
    // The backing is read through the view's descriptor pointer, so the descriptor must still
    // exist. The result is a copy and stays usable after the lock is released.
    for (const auto& view : views)
        if (view.address == address)
            return ViewBacking { view.mdl->backingFile, view.mdl->backingOffset, view.length, view.mdl->offsetInPage };
    return std::nullopt;
}

void* Process::mapView (_MDL& mdl)
{
    const auto length = viewLength (mdl);
    void* base = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, mdl.backingFile,
                       static_cast<off_t> (mdl.backingOffset));
    if (base == MAP_FAILED)
        return nullptr;

    // The mapping starts at a page boundary, while the caller's data starts offsetInPage bytes
    // later. This adjusted address is the one stored, so the lookups and unmapView expect exactly
    // it.
    void* address = static_cast<std::byte*> (base) + mdl.offsetInPage;
    std::lock_guard lock (mutex);
    views.push_back ({ address, length, &mdl });
    return address;
}

bool Process::unmapView (void* address)
{
    std::lock_guard lock (mutex);
    const auto found = std::find_if (views.begin(), views.end(), [address] (const View& view) { return view.address == address; });
    if (found == views.end())
        return false;
    // Takes back the offset that mapView added, since munmap needs the page-aligned start. It is
    // read from the descriptor, which therefore has to outlive its views.
    munmap (static_cast<std::byte*> (address) - found->mdl->offsetInPage, found->length);
    views.erase (found);
    return true;
}

bool Process::mapsMdl (const _MDL& mdl) const
{
    std::lock_guard lock (mutex);
    return std::any_of (views.begin(), views.end(), [&mdl] (const View& view) { return view.mdl == &mdl; });
}

Process* findProcess (const void* object)
{
    std::lock_guard lock (processesMutex);
    // The pointer is only compared with registered addresses, so one that names no process can be
    // passed in and gives null.
    const auto found = processes.find (static_cast<const Process*> (object));
    return found == processes.end() ? nullptr : const_cast<Process*> (*found);
}

bool anyProcessMaps (const _MDL& mdl)
{
    std::lock_guard lock (processesMutex);
    return std::any_of (processes.begin(), processes.end(), [&mdl] (const Process* process) { return process->mapsMdl (mdl); });
}

namespace detail
{
    Process& currentProcess() noexcept { return current != nullptr ? *current : Process::system(); }

    // Scopes nest, each restoring what was current when it began, so they must end in reverse
    // order on the same thread.
    ProcessScope::ProcessScope (Process& process) noexcept : previous (current) { current = &process; }
    ProcessScope::~ProcessScope() { current = previous; }

    void attachTo (Process* process) noexcept { current = process; }
}

} // namespace kmdf

using kmdf::Process;

extern "C" {

PEPROCESS IoGetCurrentProcess (void)
{
    return reinterpret_cast<PEPROCESS> (&kmdf::detail::currentProcess());
}

void KeStackAttachProcess (PRKPROCESS process, PRKAPC_STATE apcState)
{
    // Saves the effective process, not the raw pointer: a thread that had none set comes back with
    // the system process set explicitly, which currentProcess reports the same way. Nested
    // attaches need a separate apcState each, undone in reverse order.
    apcState->SavedProcess = &kmdf::detail::currentProcess();
    kmdf::detail::attachTo (reinterpret_cast<Process*> (process));
}

void KeUnstackDetachProcess (PRKAPC_STATE apcState)
{
    kmdf::detail::attachTo (static_cast<Process*> (apcState->SavedProcess));
    apcState->SavedProcess = nullptr;
}

LONG_PTR ObfReferenceObject (PVOID object)
{
    // Processes are the only objects that can be referenced here; any other pointer is reported
    // and gives 0.
    auto* process = kmdf::findProcess (object);
    if (process == nullptr)
    {
        kmdf::reportViolation (kmdf::Rule::invalidHandle, "ObfReferenceObject: not a kernel object");
        return 0;
    }
    return process->addReference();
}

LONG_PTR ObfDereferenceObject (PVOID object)
{
    auto* process = kmdf::findProcess (object);
    // The count is tested first, so a dereference with no matching reference is reported and
    // leaves the count alone.
    if (process == nullptr || process->references() <= 0)
    {
        kmdf::reportViolation (kmdf::Rule::invalidHandle, "ObfDereferenceObject: no reference held");
        return 0;
    }
    return process->dropReference();
}

PVOID MmMapLockedPagesSpecifyCache (PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE, PVOID, ULONG bugCheckOnFailure, ULONG)
{
    // Before the build step the list has no backing file, so there would be nothing for mapView to
    // map.
    if (mdl == nullptr || ! mdl->built)
    {
        kmdf::reportViolation (kmdf::Rule::invalidMdl, "MmMapLockedPagesSpecifyCache: the list was not built");
        return nullptr;
    }
    // Kernel mode gets the existing pool address and no view is recorded, which is why
    // MmUnmapLockedPages returns early for that address.
    if (accessMode == KernelMode)
        return mdl->systemAddress;

    NTSTATUS raise = STATUS_SUCCESS;
    PVOID address = nullptr;
    {
        auto& process = kmdf::detail::currentProcess();
        // The first matching case decides. Mapping in the system process is reported and gives
        // null without raising, as does the injected null result; the other injected failure
        // supplies the status to raise.
        if (&process == &Process::system())
            kmdf::reportViolation (kmdf::Rule::userMappingOutsideClientProcess, "MmMapLockedPagesSpecifyCache");
        else if (auto injected = kmdf::detail::takeInjectedFailure (kmdf::InjectableCall::mapLockedPagesRaises))
            raise = *injected;
        else if (! kmdf::detail::takeInjectedFailure (kmdf::InjectableCall::mapLockedPagesReturnsNull))
        {
            address = process.mapView (*mdl);
            // A mapping that really fails raises only when bugCheckOnFailure is zero; otherwise
            // the caller gets null.
            if (address == nullptr && bugCheckOnFailure == 0)
                raise = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    // A failed user-mode mapping raises; every C++ object of this frame is gone by now.
    if (raise != STATUS_SUCCESS)
        KxRaiseStatus (raise);
    return address;
}

void MmUnmapLockedPages (PVOID baseAddress, PMDL mdl)
{
    if (mdl == nullptr || baseAddress == mdl->systemAddress)
        return;
    // Only the current process is searched, so a thread must be attached to the process that made
    // the mapping, even if the address is valid in another.
    if (! kmdf::detail::currentProcess().unmapView (baseAddress))
        kmdf::reportViolation (kmdf::Rule::unmapOutsideOwningProcess,
                               "MmUnmapLockedPages in " + kmdf::detail::currentProcess().name());
}

} // extern "C"
