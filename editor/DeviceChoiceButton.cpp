/*
 * Draws a chooser tile from whatever setDevice() stored last. The two static area functions split
 * the same content box, the caption taking its height first and the picture a centred square in
 * the rest, and paintButton() draws into the rectangles they return. They depend on the given size
 * alone, so the layout can be worked out without a tile.
 */
#include "DeviceChoiceButton.h"

#include "Artwork.h"
#include "Fonts.h"
#include "WindowPalette.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float disabledAlpha = 0.4f;
constexpr float restingPictureOpacity = 0.7f;
constexpr float maxCaptionHeight = 22.0f;

// The tile's content box: 12 pixels in at the sides, 10 at the top and bottom, less the edge pixel.
float contentWidth (int width)    { return (float) std::max (0, width - 1 - 24); }
float contentHeight (int height)  { return (float) std::max (0, height - 1 - 20); }
// The caption keeps its 22 pixels as long as it can, so a tile 43 pixels high or less has no room
// left for a picture.
float captionHeight (int height)  { return std::min (contentHeight (height), maxCaptionHeight); }
} // namespace

DeviceChoiceButton::DeviceChoiceButton()
    : juce::Button ("Device choice")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DeviceChoiceButton::setDevice (int newSlot, int newModel, juce::Image newPicture, const juce::String& newCaption)
{
    slot = newSlot;
    model = newModel;
    picture = std::move (newPicture);
    caption = newCaption;
    repaint();
}

juce::Rectangle<float> DeviceChoiceButton::pictureArea (int width, int height)
{
    const auto w = contentWidth (width);
    const auto pictureBoxHeight = contentHeight (height) - captionHeight (height);
    const auto side = std::max (0.0f, std::min (pictureBoxHeight, w));
    // The extra half pixel on both insets allows for the edge pixel. A 196 by 150 tile has a 171
    // by 107 picture box, giving a square of side 107 at (44.5, 10.5).
    return { w * 0.5f + 12.5f - side * 0.5f, pictureBoxHeight * 0.5f + 10.5f - side * 0.5f, side, side };
}

juce::Rectangle<int> DeviceChoiceButton::captionArea (int width, int height)
{
    const auto ch = captionHeight (height);
    const auto top = contentHeight (height) + 10.5f - ch;
    return { 12, (int) std::lround (top), (int) std::lround (contentWidth (width)), (int) std::lround (ch) };
}

void DeviceChoiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto alpha = isEnabled() ? 1.0f : disabledAlpha;
    // A disabled tile never counts as active, so its picture is drawn at 0.7 * 0.4 = 0.28 opacity.
    const auto active = isEnabled() && (highlighted || down);

    if (picture.isValid())
    {
        g.setOpacity ((active ? 1.0f : restingPictureOpacity) * alpha);
        drawArtwork (g, picture, pictureArea (getWidth(), getHeight()), juce::RectanglePlacement::centred);
    }

    g.setColour (WindowPalette::cream.withAlpha ((juce::uint8) std::lround (alpha * 255.0f)));
    g.setFont (makeSemiBoldFont (15.0f));
    g.drawFittedText (caption, captionArea (getWidth(), getHeight()), juce::Justification::centred, 1);
}
