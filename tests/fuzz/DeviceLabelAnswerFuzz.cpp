// A unit's answer on its label pipe is outside input: whatever it sends, the decoded label is
// absent or 0 to 2 characters of the label alphabet.

#include "engine/device/DeviceLabel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto label = decodeDeviceLabelAnswer (data, size);

    if (! label)
        return 0;

    if (size != 4 || label->size() > 2)
        std::abort();

    for (const auto c : *label)
        if (deviceLabelAlphabet.find (c) == std::string_view::npos)
            std::abort();

    return 0;
}
