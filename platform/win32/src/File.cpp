/*
 * Carries requests for one open handle to the device host and owns the memory views mapped for it.
 * One mutex covers the connection, the view list and the closed flag, so close waits for a running
 * request.
 */
#include "File.h"

#include "LastError.h"

#include <sys/mman.h>

#include <string>

namespace win32
{

File::~File()
{
    unmapViews();
}

std::optional<devlink::Answer> File::call (const devlink::Request& request, devlink::FileDescriptor* passed)
{
    std::lock_guard lock (mutex);
    if (closed)
        return std::nullopt;
    return host.call (request, passed);
}

void* File::mapView (const devlink::ViewPlacement& placement, int descriptor)
{
    if (placement.length == 0 || placement.offsetInView >= placement.length)
        return nullptr;
    // mmap needs fileOffset on a page boundary; offsetInView then leads to the exact byte.
    void* base = ::mmap (nullptr, placement.length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor,
                         static_cast<off_t> (placement.fileOffset));
    if (base == MAP_FAILED)
        return nullptr;
    std::lock_guard lock (mutex);
    // Keeps the base, because munmap needs it and not the shifted pointer returned below.
    views.push_back ({ base, placement.length });
    return static_cast<std::byte*> (base) + placement.offsetInView;
}

void File::close()
{
    std::lock_guard lock (mutex);
    if (closed)
        return;
    // From here on call returns nothing.
    closed = true;
    host.call (devlink::CloseFile {});
    unmapViews();
}

void File::unmapViews()
{
    for (const auto& view : views)
        ::munmap (view.base, view.length);
    views.clear();
}

} // namespace win32
