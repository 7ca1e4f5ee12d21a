/*
 * Turns version text and packed firmware words into numbers that can be compared and written out
 * again. Parsing fills a separate value and copies it out only once the needed fields have passed.
 * Neither comparing nor writing looks at the valid flag, so a default number counts as 0.0.
 */
#include "VersionNumber.h"

namespace
{
    bool parseField (const juce::String& token, std::int32_t& value)
    {
        const auto field = token.trim();

        // getIntValue() reports no error and would read "4x" as 4, so bad fields must be refused
        // first.
        if (field.isEmpty() || field.length() > VersionNumber::maxDigits || ! field.containsOnly ("0123456789"))
            return false;

        value = field.getIntValue();
        return true;
    }
}

bool VersionNumber::parse (const juce::String& text, bool withPatch, VersionNumber& result)
{
    // Empty fields stay tokens of their own, so "1..2" and "1.2." have the wrong count or fail below.
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", {});

    if (tokens.size() != (withPatch ? 3 : 2))
        return false;

    VersionNumber parsed;

    if (! parseField (tokens[0], parsed.major) || ! parseField (tokens[1], parsed.minor))
        return false;

    if (withPatch && ! parseField (tokens[2], parsed.patch))
        return false;

    parsed.valid = true;
    result = parsed;
    return true;
}

VersionNumber VersionNumber::fromFirmwareWord (std::uint32_t word) noexcept
{
    // For example, 0x00040001 gives major 1, minor 4.
    return { (std::int32_t) (word & 0xFFFFu), (std::int32_t) (word >> 16), 0, word != 0 };
}

int VersionNumber::compare (const VersionNumber& other, bool withPatch) const noexcept
{
    const auto order = [] (std::int32_t a, std::int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); };

    if (const auto c = order (major, other.major); c != 0)
        return c;

    // Without the patch, equal minors end here with 0, so 2.1.0 and 2.1.5 then rank the same.
    if (const auto c = order (minor, other.minor); c != 0 || ! withPatch)
        return c;

    return order (patch, other.patch);
}

juce::String VersionNumber::toString (bool withPatch) const
{
    auto text = juce::String (major) + "." + juce::String (minor);

    if (withPatch)
        text << "." << juce::String (patch);

    return text;
}
