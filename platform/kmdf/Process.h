#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct _MDL;

namespace kmdf
{

/** A simulated process: what the kernel keeps of it here is its user-mode views of memory
    descriptor lists and the references drivers hold on it. Views are real mappings of the same
    memory, so a test reads and writes through the address a driver returned. */
class Process
{
public:
    explicit Process (std::string processName);
    ~Process();

    Process (const Process&) = delete;
    Process& operator= (const Process&) = delete;

    const std::string& name() const noexcept { return processName; }
    std::size_t viewCount() const;
    bool hasViewAt (const void* address) const;
    long references() const noexcept { return referenceCount.load(); }

    /** The process that kernel code runs in when no client is calling: a user-mode mapping there
        is a driver bug. */
    static Process& system();

    /** Where a view's memory lives: a device host hands the same pages to the real client process. */
    struct ViewBacking
    {
        int file;                   // the pool file behind the view
        std::size_t fileOffset;     // of the view's first page
        std::size_t length;         // whole pages
        std::size_t offsetInView;   // of the mapped address
    };
    std::optional<ViewBacking> viewBacking (const void* address) const;

    // Used by the kernel calls.
    void* mapView (_MDL& mdl);                          // null when the mapping fails
    bool unmapView (void* address);                     // false when no such view is here
    bool mapsMdl (const _MDL& mdl) const;
    long addReference() noexcept                        { return ++referenceCount; }
    long dropReference() noexcept                       { return --referenceCount; }

private:
    struct View
    {
        void* address;
        std::size_t length;
        const _MDL* mdl;
    };

    std::string processName;
    mutable std::mutex mutex;
    std::vector<View> views;
    std::atomic<long> referenceCount { 0 };
};

/** The live simulated process at that address, or null (for object references). */
Process* findProcess (const void* object);

bool anyProcessMaps (const _MDL& mdl);

} // namespace kmdf
