/*
 * Paints a host-style pop-up menu from plain strings whose marker characters choose the kind of
 * row. paintPopupMenu draws shadow, background and border, gets the row rectangles from
 * menuItemBounds and passes each row to one painter. Callers can use menuItemBounds with the same
 * menu and row height to aim a pointer at a row, so its geometry must stay the one used for
 * painting.
 */
#include "PopupMenu.h"

#include "editor/Fonts.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
/** A style colour seen through the menu's visibility. */
juce::Colour faded (juce::Colour c, float alpha)
{
    // Multiplies the colour's own alpha instead of replacing it, so a translucent style colour
    // stays translucent: 0.4 seen at visibility 0.5 gives 0.2.
    return c.withMultipliedAlpha (alpha);
}

void paintSeparator (juce::Graphics& g, juce::Rectangle<float> row, const PopupMenuStyle& style, float alpha)
{
    g.setColour (faded (style.border, alpha));
    g.fillRect (row.getX() + 4.0f, row.getY() + (row.getHeight() - 0.8f) / 2.0f, std::max (row.getWidth() - 8.0f, 0.0f), 0.8f);
}

void paintHeader (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& text,
                  const PopupMenuStyle& style, float alpha)
{
    g.setColour (faded (style.headerText, alpha));
    g.setFont (makeArialFont (7.0f, juce::Font::bold));
    g.drawText (text, row.withTrimmedLeft (5.0f), juce::Justification::centredLeft, false);
}

void paintSearchField (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& text,
                       const PopupMenuStyle& style, float alpha)
{
    const auto rx = row.getX();
    const auto ry = row.getY();
    const auto rw = row.getWidth();
    const auto rh = row.getHeight();
    const auto boxHeight = std::max (rh - 3.0f, 0.0f);
    // Here withAlpha replaces the alpha of the text colour, so the box has 12 percent opacity at
    // full visibility whatever alpha the style gave the text.
    g.setColour (style.text.withAlpha (0.12f * alpha));
    g.fillRoundedRectangle (rx + 1.0f, ry + 1.5f, std::max (rw - 2.0f, 0.0f), boxHeight, 3.0f);

    g.setColour (style.text.withAlpha (0.5f * alpha));
    g.drawEllipse (rx + 5.0f, ry + 1.5f + (rh - 3.0f) / 2.0f - 3.0f, 5.0f, 5.0f, 0.8f);
    g.setFont (makeArialFont (7.5f));
    g.drawText (text, juce::Rectangle<float> (rx + 14.0f, ry + 1.5f, std::max (rw - 15.0f, 0.0f), boxHeight),
                juce::Justification::centredLeft, false);
}

void strokeTick (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto rx = row.getX();
    const auto cy = row.getCentreY();
    juce::Path tick;
    tick.startNewSubPath (rx + 3.0f, cy);
    tick.lineTo (rx + 5.5f, cy + 2.5f);
    tick.lineTo (rx + 9.0f, cy - 2.5f);
    g.strokePath (tick, juce::PathStrokeType (1.1f));
}

void strokeSubmenuArrow (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto ax = row.getRight() - 5.0f;
    const auto cy = row.getCentreY();
    juce::Path arrow;
    arrow.startNewSubPath (ax - 1.25f, cy - 2.5f);
    arrow.lineTo (ax + 1.25f, cy);
    arrow.lineTo (ax - 1.25f, cy + 2.5f);
    g.strokePath (arrow, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintItem (juce::Graphics& g, juce::Rectangle<float> row, juce::String text, bool highlighted,
                const juce::Colour* swatch, const PopupMenuStyle& style, float alpha)
{
    // Both markers may occur together and are removed before drawing: "~Track>" becomes "Track"
    // with a tick and an arrow.
    const auto ticked = text.startsWith ("~");
    if (ticked)
        text = text.substring (1);
    const auto submenu = text.endsWith (">");
    if (submenu)
        text = text.dropLastCharacters (1);

    const auto textColour = faded (highlighted ? style.highlightedText : style.text, alpha);
    if (highlighted)
    {
        g.setColour (faded (style.highlight, alpha));
        g.fillRoundedRectangle (row, 2.5f);
    }

    // The first 12 units are kept free in each item, ticked or not, so the texts line up; the tick
    // itself takes 3 to 9.
    auto tx = row.getX() + 12.0f;
    auto tw = std::max (row.getWidth() - 12.0f, 0.0f);
    if (swatch != nullptr && ! swatch->isTransparent())
    {
        g.setColour (faded (*swatch, alpha));
        g.fillRect (tx + 2.0f - 2.75f, row.getCentreY() - 2.75f, 5.5f, 5.5f);
        // The swatch covers 11.25 to 16.75 from the row's left, and the text then starts at 20.
        // The shift never exceeds the width left, so tw can't go negative.
        const auto shift = std::min (tw, 8.0f);
        tx += shift;
        tw -= shift;
    }

    // Set after the highlight and the swatch because the tick, the arrow and the text all draw in
    // the current colour.
    g.setColour (textColour);
    if (ticked)
        strokeTick (g, row);
    if (submenu)
        strokeSubmenuArrow (g, row);
    g.setFont (makeArialFont (8.0f));
    g.drawText (text, juce::Rectangle<float> (tx, row.getY(), tw, row.getHeight()), juce::Justification::centredLeft, true);
}
} // namespace

std::vector<juce::Rectangle<float>> menuItemBounds (juce::Rectangle<float> menu, int count, float rowHeight)
{
    std::vector<juce::Rectangle<float>> rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back (menu.getX() + 3.0f, menu.getY() + 3.0f + (float) i * rowHeight,
                           std::max (menu.getWidth() - 6.0f, 0.0f), rowHeight);
    return rows;
}

void paintPopupMenu (juce::Graphics& g, juce::Rectangle<float> menu, const juce::StringArray& items,
                     int highlightedRow, const PopupMenuStyle& style, float alpha,
                     const std::vector<juce::Colour>& swatches)
{
    if (alpha <= 0.0f)
        return;

    const auto count = items.size();
    const auto x = menu.getX();
    const auto y = menu.getY();
    const auto w = menu.getWidth();
    // 3 units of padding above and below the rows: two rows of 12 give a height of 30. The height
    // of the menu rectangle passed in is ignored.
    const auto t = std::max ((float) count * style.rowHeight + 6.0f, 0.0f);

    g.setColour (juce::Colours::black.withAlpha (0.35f * alpha));
    g.fillRoundedRectangle (x - 1.5f, y + 1.0f, std::max (w + 3.0f, 0.0f), std::max (t + 3.0f, 0.0f), style.cornerRadius + 1.5f);
    g.setColour (faded (style.background, alpha));
    g.fillRoundedRectangle (x, y, w, t, style.cornerRadius);
    g.setColour (faded (style.border, alpha));
    g.drawRoundedRectangle (x, y, w, t, style.cornerRadius, 0.8f);

    const auto rows = menuItemBounds (menu, count, style.rowHeight);
    for (int i = 0; i < count; ++i)
    {
        const auto& text = items[i];
        const auto& row = rows[(size_t) i];
        // The separator must match the whole text, so "-6 dB" is still an ordinary item.
        // Separators, headers and search fields count as rows, so highlightedRow and the swatch
        // indices must include them, though neither has an effect there. A swatch list shorter
        // than the items leaves the rest without one.
        if (text == "-")
            paintSeparator (g, row, style, alpha);
        else if (text.startsWith ("#"))
            paintHeader (g, row, text.substring (1), style, alpha);
        else if (text.startsWith ("?"))
            paintSearchField (g, row, text.substring (1), style, alpha);
        else
            paintItem (g, row, text, i == highlightedRow,
                       (size_t) i < swatches.size() ? &swatches[(size_t) i] : nullptr, style, alpha);
    }
}
} // namespace AutoDetect
