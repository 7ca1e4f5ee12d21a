/*
 * Tests how millisecond values are written for display and read back from typed text, as one table
 * of actual and expected strings. Parsed numbers are turned into strings too, so both directions
 * fit the same comparison.
 */
#include "editor/ValueText.h"

#include <gtest/gtest.h>

namespace
{
// Built from its code point, which keeps the source independent of the file's encoding.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
}

TEST (ValueText, FormatsAndReadsMillisecondValues)
{
    struct Case
    {
        juce::String actual;
        juce::String expected;
    };
    // Rounding to one decimal comes before the choice of sign and decimals: 99.96 becomes 100 and
    // loses its decimal, -0.04 becomes an unsigned 0, and -0.05 rounds away from zero to 0.1 and
    // keeps its minus.
    const Case cases[] = {
        { formatMs (250.0), "250 ms" },
        { formatMs (0.05), "0.1 ms" },
        { formatMs (12.34), "12.3 ms" },
        { formatMs (99.96), "100 ms" },
        { formatSignedMs (-12.34), minus + "12.3 ms" },
        { formatSignedMs (12.35), "+12.4 ms" },
        { formatSignedMs (5.0), "+5 ms" },
        { formatSignedMs (0.0), "0 ms" },
        { formatSignedMs (-0.04), "0 ms" },
        { formatSignedMs (-0.05), minus + "0.1 ms" },
        { formatSignedMs (-100.0), minus + "100 ms" },
        { juce::String (parseMsText (minus + "12.5 ms")), "-12.5" },
        { juce::String (parseMsText ("-12.5")), "-12.5" },
        { juce::String (parseMsText ("  7  ")), "7" },
        { juce::String (parseMsText ("+30 ms")), "30" },
        { juce::String (parseMsText ("ms")), "0" },
        { juce::String (parseMsText ("")), "0" },
        { juce::String (parseMsText (formatSignedMs (-42.25))), "-42.3" },
        // Values that are not finite would poison the latency computed from them.
        { juce::String (parseMsText ("nan")), "0" },
        { juce::String (parseMsText ("inf")), "0" },
        { juce::String (parseMsText (minus + "inf")), "0" },
        { juce::String (parseMsText ("1e999")), "0" },
        { juce::String (parseMsText ("-1e999 ms")), "0" },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (cases[i].actual, cases[i].expected) << "case " << i;
}
