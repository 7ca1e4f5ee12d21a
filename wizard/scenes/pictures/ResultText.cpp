#include "ResultText.h"

#include "editor/ValueText.h"

namespace AutoDetect
{
juce::String resultValueText (double resultMs)
{
    return formatSignedMs (resultMs);
}

juce::Colour resultValueColour (double resultMs)
{
    const auto sign = shownSign (resultMs);
    if (sign < 0)
        return juce::Colour (0xFF7CC3E6);
    if (sign > 0)
        return juce::Colour (0xFFF0B25E);
    return juce::Colour (0xFFECE2D0);
}
} // namespace AutoDetect
