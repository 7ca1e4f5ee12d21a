/*
 * Each row of a table feeds raw bytes to decodeDeviceLabelAnswer and compares the optional label
 * it returns. The accepted rows are all four bytes long with byte 1 at 0: the first byte tells
 * whether a label is set, and the last two carry its characters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DeviceLabel.h"

// What a unit may answer on its label pipe, byte by byte.
TEST (DeviceLabelAnswer, DecodesOnlyWellFormedAnswers)
{
    struct Case
    {
        std::vector<std::uint8_t> answer;
        // An empty string is a valid answer without a label, while nullopt is a rejected answer,
        // so the two are not interchangeable here.
        std::optional<DeviceLabel> label;
        const char* what;
    };

    const Case cases[] = {
        { { 0x20, 0x00, 0x00, 0x00 }, "",      "no label set" },
        { { 0x10, 0x00, 0x00, 0x00 }, "",      "an empty label" },
        { { 0x10, 0x00, 0x41, 0xB1 }, "A1",    "bit 7 of the second character is dropped" },
        { { 0x10, 0x00, 0x41, 0x80 }, "A",     "a second character of 0 after masking" },
        { { 0x10, 0x00, 0x7A, 0x5F }, "z_",    "the alphabet's ends" },
        { { 0x10, 0x00, 0x2D, 0x2E }, "-.",    "punctuation of the alphabet" },
        { { 0x10, 0x00, 0x00, 0x41 }, std::nullopt, "a first character of 0" },
        { { 0x10, 0x00, 0x41, 0x7F }, std::nullopt, "0x7F is not in the alphabet" },
        { { 0x10, 0x00, 0x20, 0x00 }, std::nullopt, "a space is not in the alphabet" },
        { { 0x10, 0x00, 0x41, 0xA0 }, std::nullopt, "0xA0 masks to a space" },
        { { 0x20, 0x00, 0x41, 0x00 }, std::nullopt, "no-label answer that carries a character" },
        { { 0x30, 0x00, 0x00, 0x00 }, std::nullopt, "an unknown answer" },
        { { 0x10, 0x01, 0x41, 0x42 }, std::nullopt, "byte 1 not 0" },
        { { 0x10, 0x00, 0x41, 0x42, 0x00 }, std::nullopt, "five bytes" },
        { { 0x10, 0x00, 0x41 }, std::nullopt, "three bytes" },
        { {}, std::nullopt, "nothing" },
    };

    // For the empty answer data() may be null, so the decoder has to check the size before it
    // reads a byte.
    for (const auto& c : cases)
        EXPECT_EQ (decodeDeviceLabelAnswer (c.answer.data(), c.answer.size()), c.label) << c.what;
}
