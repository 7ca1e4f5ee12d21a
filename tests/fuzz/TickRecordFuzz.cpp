// A host's tick record, as qtavo-devctl reads it from a file, set against a few unit ticks.

#include "tools/devctl/TickComparison.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::istringstream input (std::string (reinterpret_cast<const char*> (data), size));
    std::string error;

    if (const auto record = HostTickRecord::parse (input, error))
        TickComparison::of (*record, { { 0.0, 1, 0 }, { 31.25, 1, 1 }, { 62.5, 2, 0 } });

    return 0;
}
