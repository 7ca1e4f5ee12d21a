#pragma once

#include "HostLink.h"
#include "Objects.h"

#include <vector>

namespace win32
{

/** An open device interface: a connection of its own to the device host, which holds the
    driver's file (or the WinUSB function) for as long as the connection lives. */
class File final : public Object
{
public:
    File (HostLink link, DWORD flags) : host (std::move (link)), flagsAndAttributes (flags) {}
    ~File() override;

    /** One request at a time per handle; nothing when the host is gone. */
    std::optional<devlink::Answer> call (const devlink::Request& request, devlink::FileDescriptor* passed = nullptr);

    /** Maps the pages the host passed; null when that fails. The view lives until the close. */
    void* mapView (const devlink::ViewPlacement& placement, int descriptor);

    /** Runs the driver's cleanup and close, then drops this process's views. */
    void close();

    bool overlapped() const noexcept { return (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0; }

private:
    void unmapViews();

    std::mutex mutex;
    HostLink host;
    const DWORD flagsAndAttributes;
    struct View { void* base; std::size_t length; };
    std::vector<View> views;
    bool closed = false;
};

} // namespace win32
