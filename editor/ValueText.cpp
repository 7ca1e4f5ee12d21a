/*
 * Turns milliseconds into text and back, with rounding to tenths shared by the number and its sign
 * so that the two cannot disagree.
 */
#include "ValueText.h"

#include <cmath>

namespace
{
const juce::String& minusSign()
{
    static const juce::String sign = juce::String::charToString ((juce::juce_wchar) 0x2212);
    return sign;
}

double roundedToTenths (double ms)
{
    return std::round (ms * 10.0) / 10.0;
}
} // namespace

juce::String formatMs (double ms)
{
    const auto value = roundedToTenths (ms);
    const auto whole = std::round (value);
    // 249.96 rounds to 250.0 and shows as "250 ms"; 0.14 shows as "0.1 ms".
    const auto number = std::abs (value - whole) < 0.001 ? juce::String ((juce::int64) whole) : juce::String (value, 1);
    return number + " ms";
}

int shownSign (double ms)
{
    const auto value = roundedToTenths (ms);
    // -0.04 rounds to negative zero, which compares equal to 0 and gets no sign.
    return value < 0.0 ? -1 : (value > 0.0 ? 1 : 0);
}

juce::String formatSignedMs (double ms)
{
    const auto sign = shownSign (ms);
    if (sign < 0)
        return minusSign() + formatMs (-ms);
    if (sign > 0)
        return "+" + formatMs (ms);
    return formatMs (0.0);
}

double parseMsText (const juce::String& text)
{
    // The number parser knows only the ASCII minus.
    const auto value = text.replace (minusSign(), "-").trim().getDoubleValue();
    // A value that is not finite would poison every latency computed from it.
    return std::isfinite (value) ? value : 0.0;
}
