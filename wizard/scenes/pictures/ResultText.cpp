#include "ResultText.h"

#include <cmath>

namespace AutoDetect
{
namespace
{
double roundedToTenths (double ms)
{
    return std::round (ms * 10.0) / 10.0; // halves away from zero
}
} // namespace

juce::String resultValueText (double resultMs)
{
    const auto v = roundedToTenths (resultMs);
    const auto magnitude = std::abs (v);
    const auto whole = std::abs (v - std::round (v)) < 0.001;
    auto text = juce::String (magnitude, whole ? 0 : 1) + " ms";
    if (v < 0.0)
        text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text;
    else if (v > 0.0)
        text = "+" + text;
    return text;
}

juce::Colour resultValueColour (double resultMs)
{
    const auto v = roundedToTenths (resultMs);
    if (v < 0.0)
        return juce::Colour (0xFF7CC3E6);
    if (v > 0.0)
        return juce::Colour (0xFFF0B25E);
    return juce::Colour (0xFFECE2D0);
}
} // namespace AutoDetect
