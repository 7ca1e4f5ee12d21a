// Any bytes a host hands back as the plug-in's state: no crash, every field within its range, and
// what is read writes back to a blob that reads the same.
#include <cmath>
#include <cstdlib>

#include "engine/ProcessorState.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto state = ProcessorState::read (data, size);

    const auto guardValid = state.latencyGuardMs >= 0 && state.latencyGuardMs <= 250 && state.latencyGuardMs % 50 == 0;
    const auto typeValid = static_cast<int> (state.savedDeviceType) >= 0 && static_cast<int> (state.savedDeviceType) <= 3;

    if (! std::isfinite (state.latencyAdjustment) || std::abs (state.latencyAdjustment) > 0.1 || ! guardValid || ! typeValid
        || state.savedDeviceId.find ('\0') != std::string::npos || state.savedDeviceId.size() > ProcessorState::maxSavedDeviceIdBytes)
        std::abort();

    const auto bytes = state.write();

    if (ProcessorState::read (bytes.data(), bytes.size()) != state)
        std::abort();

    return 0;
}
