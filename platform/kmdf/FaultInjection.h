#pragma once

#include <cstdint>

namespace kmdf
{

/** Framework and kernel calls that a test can make fail once, to reach a driver's failure paths. */
enum class InjectableCall
{
    requestRetrieveInputBuffer,
    requestRetrieveOutputBuffer,
    requestRetrieveOutputMemory,
    requestCreate,
    deviceEnqueueRequest,
    mapLockedPagesRaises,          // the mapping raises an exception with the given status
    mapLockedPagesReturnsNull,
    poolAllocation,                // ExAllocatePool2 returns NULL
    mdlAllocation,                 // IoAllocateMdl returns NULL
    usbTargetDeviceCreate
};

/** The next call of that kind fails with status (or as described above). */
void failNextCall (InjectableCall call, std::int32_t status = static_cast<std::int32_t> (0xC000009AL));
void clearInjectedFailures();

} // namespace kmdf
