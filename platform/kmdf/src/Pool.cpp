// Pool memory is backed by anonymous shared files, a page-rounded file per allocation, so that
// a memory descriptor list over it can be mapped into a process at a second address.

#include "Context.h"
#include "Mdl.h"
#include "Objects.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace
{
    struct Allocation
    {
        // The page-rounded length, as munmap needs it. The descriptor beside it stays open as long
        // as the allocation, because later mappings are made from it.
        std::size_t length;
        int file;
        ULONG tag;
    };

    std::mutex poolMutex;
    std::map<std::uintptr_t, Allocation> allocations;

    std::size_t pageSize() { return static_cast<std::size_t> (sysconf (_SC_PAGESIZE)); }
    // With 4096-byte pages, 1 becomes 4096, 4096 stays as it is and 4097 becomes 8192.
    std::size_t roundToPages (std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

    // The caller must hold poolMutex while it uses the result. upper_bound gives the first
    // allocation that starts above the address, so the one before it is the only candidate, and
    // the last test rejects an address beyond its end.
    const std::pair<const std::uintptr_t, Allocation>* allocationContaining (const void* address)
    {
        const auto value = reinterpret_cast<std::uintptr_t> (address);
        auto found = allocations.upper_bound (value);
        if (found == allocations.begin())
            return nullptr;
        --found;
        return value < found->first + found->second.length ? &*found : nullptr;
    }
}

std::size_t kmdf::detail::livePoolAllocations()
{
    std::lock_guard lock (poolMutex);
    return allocations.size();
}

extern "C" {

PVOID ExAllocatePool2 (POOL_FLAGS, SIZE_T numberOfBytes, ULONG tag)
{
    if (numberOfBytes == 0 || kmdf::detail::takeInjectedFailure (kmdf::InjectableCall::poolAllocation))
        return nullptr;

    const auto length = roundToPages (numberOfBytes);
    const int file = memfd_create ("qtavo-pool", MFD_CLOEXEC);
    if (file < 0)
        return nullptr;
    // A new memory file is empty, and touching a mapping beyond its end would fault. The extended
    // file reads as zeros, so the pool memory starts zeroed.
    if (ftruncate (file, static_cast<off_t> (length)) != 0)
    {
        ::close (file);
        return nullptr;
    }
    // Only a shared mapping writes through to the file, which is what lets a second mapping show
    // the same bytes.
    void* address = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (address == MAP_FAILED)
    {
        ::close (file);
        return nullptr;
    }

    std::lock_guard lock (poolMutex);
    allocations.emplace (reinterpret_cast<std::uintptr_t> (address), Allocation { length, file, tag });
    return address;
}

void ExFreePoolWithTag (PVOID p, ULONG tag)
{
    std::unique_lock lock (poolMutex);
    const auto found = allocations.find (reinterpret_cast<std::uintptr_t> (p));
    // The pointer must be the exact start of an allocation; an address inside one is reported just
    // like a wrong tag, and nothing is freed.
    if (found == allocations.end() || found->second.tag != tag)
    {
        lock.unlock();
        kmdf::reportViolation (kmdf::Rule::poolTagMismatch, "ExFreePoolWithTag");
        return;
    }
    // This removes the pool's own mapping only. Views that a process made from the same file keep
    // the pages alive until they are unmapped.
    munmap (p, found->second.length);
    ::close (found->second.file);
    allocations.erase (found);
}

PMDL IoAllocateMdl (PVOID virtualAddress, ULONG length, BOOLEAN, BOOLEAN, PIRP)
{
    if (virtualAddress == nullptr || length == 0 || kmdf::detail::takeInjectedFailure (kmdf::InjectableCall::mdlAllocation))
        return nullptr;
    // Records just the range; built stays false, and the list cannot be mapped until
    // MmBuildMdlForNonPagedPool has found the backing file.
    auto* mdl = new _MDL;
    mdl->systemAddress = virtualAddress;
    mdl->length = length;
    return mdl;
}

void MmBuildMdlForNonPagedPool (PMDL mdl)
{
    std::unique_lock lock (poolMutex);
    const auto* allocation = allocationContaining (mdl->systemAddress);
    if (allocation == nullptr
        || reinterpret_cast<std::uintptr_t> (mdl->systemAddress) + mdl->length > allocation->first + allocation->second.length)
    {
        lock.unlock();
        kmdf::reportViolation (kmdf::Rule::invalidMdl, "MmBuildMdlForNonPagedPool: the range is not non-paged pool");
        return;
    }
    // Split in two because mmap takes only page-aligned file offsets: with 4096-byte pages, an
    // address 5000 bytes into the allocation gives a backingOffset of 4096 and an offsetInPage of
    // 904.
    const auto offset = reinterpret_cast<std::uintptr_t> (mdl->systemAddress) - allocation->first;
    mdl->backingFile = allocation->second.file;
    mdl->backingOffset = offset / pageSize() * pageSize();
    mdl->offsetInPage = offset % pageSize();
    mdl->built = true;
}

void IoFreeMdl (PMDL mdl)
{
    if (mdl == nullptr)
        return;
    // Views are matched by the descriptor's address, so the question has to be asked before the
    // delete. A report does not stop the delete.
    if (kmdf::anyProcessMaps (*mdl))
        kmdf::reportViolation (kmdf::Rule::mdlFreedWhileMapped, "IoFreeMdl");
    delete mdl;
}

} // extern "C"
