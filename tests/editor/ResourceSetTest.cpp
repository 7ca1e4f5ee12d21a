/*
 * Holds the embedded resources to a table of pictures, the boxes they are drawn in and the scaled
 * copy expected at seven display scales. The main test asks findArtworkCopy for each combination,
 * collects the names that should exist, and compares that set with the generated resource list, so
 * a missing entry and a surplus one both fail. The other tests cover the layers beneath:
 * getNamedResource must match whole names, and loadArtwork must share decoded pixels and tag them
 * with the artwork's name. Adding or resizing a picture therefore means changing the table, the
 * resources and the total together.
 */
#include "editor/Artwork.h"
#include "editor/ResourceLookup.h"

#include <QTavoResources.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// One box in which a picture is drawn, in unscaled units. Unless stretched, the picture keeps its
// proportions inside the box: 187x190 in 50x48 is limited by the height, 187 * 48 / 190 = 47.2,
// hence 47x48. The fitted size is multiplied by the scale before rounding, so at scale 3 the width
// is 141.7 and the copy 142x144, not 141x144.
struct DrawnBox
{
    float width;
    float height;
    bool stretched;
    // The copy at each scale 1, 1.25, 1.5, 1.75, 2, 2.5 and 3; "-" where none may exist because it
    // would be larger than its source.
    const char* copies;
};

// A source picture with its full pixel size, which is also the upper limit for its copies.
struct Picture
{
    const char* resourceName;
    int width;
    int height;
    std::vector<DrawnBox> boxes;
};

const std::vector<Picture> pictures = {
    { "help_png", 67, 67, { { 17, 17, false, "17x17 21x21 26x26 30x30 34x34 43x43 51x51" } } },
    { "info_png", 40, 40, { { 10, 10, false, "10x10 13x13 15x15 18x18 20x20 25x25 30x30" } } },
    { "homeoff_png", 141, 141, { { 35, 35, true, "35x35 44x44 53x53 61x61 70x70 88x88 105x105" } } },
    { "homeon_png", 141, 141, { { 35, 35, true, "35x35 44x44 53x53 61x61 70x70 88x88 105x105" } } },
    { "settingsoff_png", 141, 141, { { 35, 35, true, "35x35 44x44 53x53 61x61 70x70 88x88 105x105" } } },
    { "settingson_png", 141, 141, { { 35, 35, true, "35x35 44x44 53x53 61x61 70x70 88x88 105x105" } } },
    { "kavelplay_png", 141, 141, { { 35, 35, false, "35x35 44x44 53x53 61x61 70x70 88x88 105x105" } } },
    { "kavelstop_png", 141, 141, { { 35, 35, false, "35x35 44x44 53x53 61x61 70x70 88x88 105x105" } } },
    { "locked_png", 228, 37, { { 57, 9, true, "57x9 71x11 86x14 100x16 114x18 143x23 171x27" } } },
    { "metraxabanner_png", 1125, 80, { { 320, 23, false, "320x23 400x28 480x34 560x40 640x46 800x57 960x68" } } },
    { "ostroiibanner_png", 1125, 80, { { 320, 23, false, "320x23 400x28 480x34 560x40 640x46 800x57 960x68" } } },
    { "kavelwordmark_png", 707, 338, { { 177, 85, false, "177x85 221x106 266x127 310x148 354x169 443x212 531x254" } } },
    { "kavelcurve_png", 1451, 575, { { 363, 144, false, "363x144 454x180 545x216 635x252 726x288 908x360 1089x432" } } },
    { "qtavoconnected_png", 187, 190, { { 50, 48, false, "47x48 59x60 71x72 83x84 94x96 118x120 142x144" } } },
    { "qtavohovered_png", 197, 190, { { 50, 48, false, "50x48 62x60 75x72 87x84 100x96 124x120 149x144" } } },
    { "sidebardivider_png", 5, 1141, { { 2, 285, true, "2x285 3x356 3x428 4x499 4x570 5x713 -" } } },
};

// Shared by the three device pictures, whose source is 256x256. The sides 34, 79 and 107 are the
// picture areas WidgetTest.cpp expects from DeviceChoiceButton. For the largest, scale 2.5 would
// need 107 * 2.5 = 267.5 pixels, more than the source has, so its last two entries are "-".
const std::vector<DrawnBox> deviceBoxes = {
    { 34, 34, false, "34x34 43x43 51x51 60x60 68x68 85x85 102x102" },
    { 79, 79, false, "79x79 99x99 119x119 138x138 158x158 198x198 237x237" },
    { 107, 107, false, "107x107 134x134 161x161 187x187 214x214 - -" },
};

// Must stay in the order of the words in DrawnBox::copies, since both are read with the same
// index.
const float commonScales[] = { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f };

std::vector<Picture> allPictures()
{
    auto all = pictures;
    for (const auto* device : { "metraxa_png", "ostroii_png", "kavel_png" })
        all.push_back ({ device, 256, 256, deviceBoxes });
    return all;
}

// The PNG header's bit depth and colour type: every picture is 8-bit RGBA.
bool isEightBitRgbaPng (const char* resourceName)
{
    int size = 0;
    const auto* data = reinterpret_cast<const unsigned char*> (getNamedResource (resourceName, size));
    // The null and size checks come first, so bytes 24 and 25 are read only when they exist.
    // Colour type 6 is RGB with alpha.
    return data != nullptr && size > 26 && data[1] == 'P' && data[24] == 8 && data[25] == 6;
}
} // namespace

// Every picture at its size and every copy exactly where drawArtwork looks for it: the set holds
// these 190 entries and nothing else.
TEST (ResourceSet, HoldsEveryPictureAndTheCopyDrawArtworkPicksAtEachCommonScale)
{
    std::set<std::string> expectedNames { "PoppinsRegular_ttf", "PoppinsSemiBold_ttf", "seven_seg_font_ttf" };

    for (const auto& picture : allPictures())
    {
        SCOPED_TRACE (picture.resourceName);
        const auto source = loadArtwork (picture.resourceName);
        ASSERT_TRUE (source.isValid());
        EXPECT_EQ (source.getWidth(), picture.width);
        EXPECT_EQ (source.getHeight(), picture.height);
        EXPECT_TRUE (isEightBitRgbaPng (picture.resourceName));
        expectedNames.insert (picture.resourceName);

        // Leaves the bare name, so "help_png" at 17x17 leads to the entry "art_help_17x17_png".
        const auto baseName = juce::String (picture.resourceName).upToLastOccurrenceOf ("_png", false, false);
        for (const auto& box : picture.boxes)
        {
            const auto copies = juce::StringArray::fromTokens (box.copies, " ", "");
            // Ends the test on a miscounted table row, before commonScales is indexed past its
            // seven values.
            ASSERT_EQ (copies.size(), 7);
            const auto placement = box.stretched ? juce::RectanglePlacement::stretchToFit : juce::RectanglePlacement::centred;
            for (int i = 0; i < copies.size(); ++i)
            {
                SCOPED_TRACE (juce::String (box.width) + "x" + juce::String (box.height) + " at " + juce::String (commonScales[i]));
                const auto found = findArtworkCopy (source, { 0, 0, box.width, box.height }, placement, commonScales[i]);
                if (copies[i] == "-")
                {
                    EXPECT_FALSE (found.image.isValid()) << found.resourceName;
                    // The wanted size is reported even when no copy is returned, and one side too
                    // large is enough: the divider at scale 3 would be 6x855, wider than its 5
                    // pixels though well short of its 1141.
                    EXPECT_TRUE (found.pixelWidth > picture.width || found.pixelHeight > picture.height);
                    continue;
                }
                const auto name = "art_" + baseName + "_" + copies[i] + "_png";
                EXPECT_EQ (found.resourceName, name);
                ASSERT_TRUE (found.image.isValid());
                EXPECT_EQ (juce::String (found.image.getWidth()) + "x" + juce::String (found.image.getHeight()), copies[i]);
                EXPECT_TRUE (isEightBitRgbaPng (name.toRawUTF8()));
                expectedNames.insert (name.toStdString());
            }
        }
    }

    std::set<std::string> names;
    for (int i = 0; i < QTavoResources::namedResourceListSize; ++i)
        names.insert (QTavoResources::namedResourceList[i]);
    // Guards the table itself: 3 fonts, 19 pictures and 168 copies make 190. The copies are 15 * 7
    // + 6 = 111 for the first list and 3 * 19 = 57 for the devices.
    EXPECT_EQ (expectedNames.size(), 190u);
    EXPECT_EQ (names, expectedNames);
}

TEST (ResourceSet, LooksNamesUpExactly)
{
    // Same hash as "help_png" (31 x 1 more in the first byte, 31 less in the next), other name.
    const char* const collidingName = "iFlp_png";
    int generatedSize = 0;
    // The generated lookup answers the colliding name with the help picture, so the last row below
    // passes only if getNamedResource compares the name as well as the hash.
    ASSERT_EQ (QTavoResources::getNamedResource (collidingName, generatedSize), QTavoResources::help_png)
        << "the collision no longer holds, so this case tests nothing";

    struct Case
    {
        const char* name;
        int expectedSize; // 0: not found
    };
    const Case cases[] = {
        { "help_png", QTavoResources::help_pngSize },
        { "art_help_17x17_png", QTavoResources::art_help_17x17_pngSize },
        { "PoppinsRegular_ttf", 158240 },
        { "PoppinsSemiBold_ttf", 155232 },
        { "seven_seg_font_ttf", QTavoResources::seven_seg_font_ttfSize },
        { nullptr, 0 },
        { "", 0 },
        { "help.png", 0 },
        { "help", 0 },
        { "help_png ", 0 },
        { collidingName, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "(null)" : c.name);
        // Starts at a value no row expects, so a lookup that leaves size untouched on a miss
        // fails.
        int size = -1;
        const auto* data = getNamedResource (c.name, size);
        EXPECT_EQ (size, c.expectedSize);
        EXPECT_EQ (data != nullptr, c.expectedSize > 0);
    }
}

TEST (ResourceSet, LoadArtworkSharesDecodedPixelsAndTagsThemWithTheArtworkName)
{
    const auto first = loadArtwork ("help_png");
    const auto second = loadArtwork ("help_png");
    ASSERT_TRUE (first.isValid());
    // Both images are still alive here, so equal pointers mean one shared pixel buffer and not a
    // reused address.
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
    EXPECT_EQ (first.getProperties()->getWithDefault ("qtavoArtwork", {}).toString(), "help");
    EXPECT_EQ (loadArtwork ("sidebardivider_png").getProperties()->getWithDefault ("qtavoArtwork", {}).toString(),
               "sidebardivider");

    // A resource that exists but is no picture gives an invalid image, just like an unknown or
    // null name.
    EXPECT_FALSE (loadArtwork ("PoppinsRegular_ttf").isValid());
    EXPECT_FALSE (loadArtwork ("nothing_png").isValid());
    EXPECT_FALSE (loadArtwork (nullptr).isValid());
}
