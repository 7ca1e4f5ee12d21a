#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

/** A version as the version server writes it ("2.10.0", or "1.4" for firmware) or as a unit
    reports its firmware (major in the low half of the word, minor in the high half). */
struct VersionNumber
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    bool valid = false;

    /** Longest number field accepted: nine digits always fit an int32. */
    static constexpr int maxDigits = 9;

    /** Dot-separated decimal fields, three with a patch and two without, each field trimmed and
        made of digits only. Leaves result untouched and answers false for anything else. */
    static bool parse (const juce::String& text, bool withPatch, VersionNumber& result);

    static VersionNumber fromFirmwareWord (std::uint32_t word) noexcept;

    /** -1, 0 or 1; the patch takes part only with withPatch. */
    int compare (const VersionNumber& other, bool withPatch) const noexcept;

    juce::String toString (bool withPatch) const;
};
