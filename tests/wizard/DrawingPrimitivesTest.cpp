// The drawing primitives other pictures build on: the pop-up menu's markers and fading, and the
// small plug-in window with and without its picture.

#include "PictureAreas.h"
#include "wizard/scenes/primitives/PluginWindow.h"
#include "wizard/scenes/primitives/PopupMenu.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
// The first colour is the menu's background; the fading test looks for it with its alpha halved,
// so both must change together.
const PopupMenuStyle menuStyle { juce::Colour (0xFFF0F0F0), juce::Colour (0xFF9A9A9A), juce::Colour (0xFF111111),
                                 juce::Colour (0xFF3C7FD9), juce::Colour (0xFFFFFFFF), juce::Colour (0xFF555555), 0.0f, 12.0f };

std::vector<DrawnShape> menuShapes (const juce::StringArray& items, float alpha)
{
    // The rectangle gives the menu's corner and width; its height of 0 is no limit, since the rows
    // follow from the items. Index -1 matches no item.
    return recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                          { paintPopupMenu (g, { 10.0f, 10.0f, 120.0f, 0.0f }, items, -1, menuStyle, alpha, {}); },
                          {});
}

TEST (PopupMenu, MarkersDrawATickAndAnArrowNotTheirCharacters)
{
    const auto plain = menuShapes ({ "ab" }, 1.0f);
    const auto marked = menuShapes ({ "~ab>" }, 1.0f);
    // The tick and the arrow are one path each. The equal glyph count shows that the marker
    // characters are stripped from the text.
    EXPECT_EQ (countShapes (marked, DrawnShape::Kind::pathBounds), countShapes (plain, DrawnShape::Kind::pathBounds) + 2);
    EXPECT_EQ (countShapes (marked, DrawnShape::Kind::glyph), countShapes (plain, DrawnShape::Kind::glyph));
}

TEST (PopupMenu, FadedByItsVisibility)
{
    // Each kind of entry must respect the visibility, and at zero not even fully transparent
    // shapes may be recorded.
    EXPECT_TRUE (menuShapes ({ "a", "-", "#Head", "?Search" }, 0.0f).empty());

    const auto half = menuShapes ({ "a" }, 0.5f);
    // Half of 255 is 127.5, rounded up to 128, hence 0x80 before the background's colour.
    const auto body = std::find_if (half.begin(), half.end(), [] (const DrawnShape& s)
                                    { return s.colour.getARGB() == 0x80F0F0F0u; });
    EXPECT_NE (body, half.end()) << "the background at half visibility";
}

TEST (PopupMenu, RowsBelowEachOther)
{
    // The rows are inset by 3 at each side, giving 13, 23 and a width of 94. The third starts at
    // 23 + 2 * 12 = 47.
    const auto rows = menuItemBounds ({ 10.0f, 20.0f, 100.0f, 0.0f }, 3, 12.0f);
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0], juce::Rectangle<float> (13.0f, 23.0f, 94.0f, 12.0f));
    EXPECT_EQ (rows[2].getY(), 47.0f);
}

TEST (PluginWindow, PictureOnlyWhenThereIsOne)
{
    auto images = [] (const juce::Image& artwork)
    {
        return countShapes (recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                       { paintPluginWindow (g, { 0.0f, 0.0f, 130.0f, 64.0f }, artwork); },
                                       {}),
                        DrawnShape::Kind::image);
    };
    EXPECT_EQ (images ({}), 0u);
    // The image is fully transparent but valid, so it must still be drawn; the default image above
    // is null and must not be.
    EXPECT_EQ (images (juce::Image (juce::Image::ARGB, 32, 32, true)), 1u);
}
} // namespace
