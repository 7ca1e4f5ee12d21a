/*
 * Renders a contact sheet that shows each listed picture in its boxes at a range of display
 * scales, with labels telling whether a ready-made copy or a resampled source was used. The work
 * runs in three passes: drawCell renders every cell on its own canvas, layOut assigns positions
 * and measures the sheet, and renderArtworkSheet then paints titles and cells on a canvas of that
 * size. The finished rows must stay unchanged between layout and painting, because the placements
 * point into them.
 */
#include "ArtworkSheet.h"

#include "SheetWriter.h"
#include "editor/Artwork.h"

#include <cmath>
#include <vector>

namespace
{
struct DrawnBox
{
    const char* resourceName;
    float width;
    float height;
    bool stretched;
};

// Each picture in every box the editor draws it in.
const DrawnBox drawnBoxes[] = {
    { "help_png", 17, 17, false },          { "info_png", 10, 10, false },
    { "homeoff_png", 35, 35, true },        { "homeon_png", 35, 35, true },
    { "settingsoff_png", 35, 35, true },    { "settingson_png", 35, 35, true },
    { "kavelplay_png", 35, 35, false },     { "kavelstop_png", 35, 35, false },
    { "locked_png", 57, 9, true },          { "qtavoconnected_png", 50, 48, false },
    { "qtavohovered_png", 50, 48, false },  { "sidebardivider_png", 2, 285, true },
    { "metraxa_png", 34, 34, false },       { "metraxa_png", 79, 79, false },
    { "metraxa_png", 107, 107, false },     { "ostroii_png", 34, 34, false },
    { "ostroii_png", 79, 79, false },       { "ostroii_png", 107, 107, false },
    { "kavel_png", 34, 34, false },         { "kavel_png", 79, 79, false },
    { "kavel_png", 107, 107, false },       { "metraxabanner_png", 320, 23, false },
    { "ostroiibanner_png", 320, 23, false }, { "kavelwordmark_png", 177, 85, false },
    { "kavelcurve_png", 363, 144, false },
};

// The common display scales, then one that no copy serves.
const float scales[] = { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 1.1f };

constexpr int margin = 16;
constexpr int gap = 14;
constexpr int labelHeight = 16;
constexpr int maxSheetWidth = 2400;

struct Cell
{
    juce::Image pixels;
    juce::String label;
    bool usedCopy;
};

// A stretched box is filled exactly, whatever the picture's proportions; otherwise the picture
// keeps its proportions and is centred.
juce::RectanglePlacement placementOf (const DrawnBox& box)
{
    return box.stretched ? juce::RectanglePlacement::stretchToFit : juce::RectanglePlacement::centred;
}

// The box drawn at one physical scale, on its own device-pixel canvas as the editor's window
// would be at that scale.
Cell drawCell (const juce::Image& picture, const DrawnBox& box, float scale)
{
    const juce::Rectangle<float> area (0, 0, box.width, box.height);
    // This lookup only feeds the label and its colour; drawArtwork is called separately. Both must
    // be given the same picture, area, placement and scale, or the label would describe something
    // other than what was drawn.
    const auto copy = findArtworkCopy (picture, area, placementOf (box), scale);

    // Rounding up keeps a partly covered last pixel: a 57 x 9 box at 1.5 needs 85.5 x 13.5 and
    // gets 86 x 14.
    juce::Image pixels (juce::Image::ARGB, (int) std::ceil (box.width * scale), (int) std::ceil (box.height * scale), true,
                        juce::SoftwareImageType());
    {
        juce::Graphics g (pixels);
        // The scale goes in as a transform, so area stays in the editor's logical units.
        g.addTransform (juce::AffineTransform::scale (scale));
        drawArtwork (g, picture, area, placementOf (box));
    }

    const auto used = copy.image.isValid() ? "copy " + juce::String (copy.pixelWidth) + "x" + juce::String (copy.pixelHeight)
                                           : "resampled " + juce::String (picture.getWidth()) + "x" + juce::String (picture.getHeight());
    return { pixels, "x" + juce::String (scale) + " " + used, copy.image.isValid() };
}

struct Row
{
    juce::String title;
    std::vector<Cell> cells;
};

// The cell pointer borrows from the rows handed to layOut; adding to or moving those cells would
// leave it dangling.
struct Placed
{
    const Cell* cell;
    juce::Point<int> at;
};

// Lays the rows out top to bottom, each row's cells left to right, wrapping wide rows.
int layOut (const std::vector<Row>& rows, std::vector<std::pair<juce::String, juce::Point<int>>>& titles,
            std::vector<Placed>& placed, int& width)
{
    // y is the top of the current line and ends up as the sheet's height; width grows to the
    // rightmost cell edge plus a margin.
    int y = margin;
    width = 0;
    for (const auto& row : rows)
    {
        titles.push_back ({ row.title, { margin, y } });
        y += labelHeight + 4;
        int x = margin;
        int lineHeight = 0;
        for (const auto& cell : row.cells)
        {
            // Narrow cells still take 120 pixels, to give their labels room.
            const auto cellWidth = std::max (cell.pixels.getWidth(), 120);
            // The first test lets a cell at the start of a line stay there even if it is too wide,
            // so no empty line is made. With the 363-wide box, the cells up to 1.75 end at 2056;
            // the 726-wide one at 2.0 would start at 2070 and pass 2384, so it opens a new line.
            if (x > margin && x + cellWidth > maxSheetWidth - margin)
            {
                y += lineHeight + labelHeight + gap;
                x = margin;
                lineHeight = 0;
            }
            placed.push_back ({ &cell, { x, y } });
            width = std::max (width, x + cellWidth + margin);
            x += cellWidth + gap;
            lineHeight = std::max (lineHeight, cell.pixels.getHeight());
        }
        // The label strip lies below the pictures, so it is added to the tallest one before the
        // gap to the next row.
        y += lineHeight + labelHeight + 2 * gap;
    }
    return y;
}
} // namespace

juce::Image renderArtworkSheet()
{
    std::vector<Row> rows;
    for (const auto& box : drawnBoxes)
    {
        const auto picture = loadArtwork (box.resourceName);
        Row row { juce::String (box.resourceName) + "  " + juce::String (box.width) + " x " + juce::String (box.height)
                      + (box.stretched ? " stretched" : " fitted") + "  (source " + juce::String (picture.getWidth()) + " x "
                      + juce::String (picture.getHeight()) + ")",
                  {} };
        for (const auto scale : scales)
            row.cells.push_back (drawCell (picture, box, scale));
        rows.push_back (std::move (row));
    }

    std::vector<std::pair<juce::String, juce::Point<int>>> titles;
    std::vector<Placed> placed;
    int width = 0;
    // The sheet can only be created after this call, which yields both of its dimensions.
    const auto height = layOut (rows, titles, placed, width);

    juce::Image sheet (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (Sheet::background);
    g.setFont (Sheet::labelFont());
    for (const auto& [title, at] : titles)
    {
        g.setColour (juce::Colour (0xffece2d0));
        g.drawText (title, at.x, at.y, width - 2 * margin, labelHeight, juce::Justification::centredLeft, false);
    }
    for (const auto& [cell, at] : placed)
    {
        const auto bounds = juce::Rectangle<int> (at.x, at.y, cell->pixels.getWidth(), cell->pixels.getHeight());
        g.setColour (Sheet::guideColour);
        // The frame is one pixel larger on each side, so it surrounds the picture without covering
        // its edge pixels.
        g.drawRect (bounds.expanded (1), 1);
        g.drawImageAt (cell->pixels, at.x, at.y);
        // The label colour separates cells served by a copy from resampled ones, which makes a
        // scale without a copy, such as 1.1, stand out.
        g.setColour (cell->usedCopy ? Sheet::labelColour : juce::Colour (0xff7cc3e6));
        g.drawText (cell->label, at.x, bounds.getBottom() + 3, 200, labelHeight, juce::Justification::centredLeft, false);
    }
    return sheet;
}
