// The device host decodes every datagram a client sends, and a client every datagram the host
// sends: neither decoder may fail on any input, and what either accepts must encode back to the
// same bytes (one encoding per message, so nothing is read into a field that it did not come from).

#include "platform/devlink/Messages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input (data, size);

    if (const auto request = devlink::decodeRequest (input))
        if (devlink::encode (*request) != std::vector<std::uint8_t> (input.begin(), input.end()))
            std::abort();

    if (const auto message = devlink::decodeHostMessage (input))
        if (devlink::encode (*message) != std::vector<std::uint8_t> (input.begin(), input.end()))
            std::abort();

    return 0;
}
