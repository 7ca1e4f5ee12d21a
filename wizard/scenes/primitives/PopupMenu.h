#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace AutoDetect
{
/** The look of one host's pop-up menu. */
struct PopupMenuStyle
{
    juce::Colour background;
    juce::Colour border;
    juce::Colour text;
    juce::Colour highlight;
    juce::Colour highlightedText;
    juce::Colour headerText;
    float cornerRadius = 0.0f;
    float rowHeight = 12.0f;
};

/** The rows of a menu at menu's top left: row i is (x + 3, y + 3 + i rowHeight, width - 6,
    rowHeight). */
std::vector<juce::Rectangle<float>> menuItemBounds (juce::Rectangle<float> menu, int count, float rowHeight);

/** A host's pop-up menu at menu's x, y and width (its height follows from the rows), every
    colour faded by alpha. Item texts carry markers: exactly "-" is a separator, a leading "#" a
    section header, a leading "?" a search field, a leading "~" a ticked item and a trailing ">" a
    submenu arrow. highlightedRow -1 highlights none; swatch i, when given and not transparent,
    is drawn before item i's text. */
void paintPopupMenu (juce::Graphics& g, juce::Rectangle<float> menu, const juce::StringArray& items,
                     int highlightedRow, const PopupMenuStyle& style, float alpha,
                     const std::vector<juce::Colour>& swatches);
} // namespace AutoDetect
