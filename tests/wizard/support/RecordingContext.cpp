/*
 * Turns drawing calls into a list of shapes in device coordinates, without touching a pixel. Each
 * drawing or clipping call maps its geometry through the top entry of a state stack, then appends
 * it with that entry's fill colour and layer opacity. Setters change the top entry alone, so saves
 * and restores must pair up for later shapes to be recorded with the right state.
 */
#include "RecordingContext.h"

juce::String describe (const DrawnShape& shape)
{
    // Indexed by the kind's integer value, so the order must follow the Kind enumeration exactly.
    static const char* const names[] = { "rectangle", "clip", "path", "line", "image", "glyph", "text box" };
    const auto& b = shape.bounds;
    return juce::String (names[(int) shape.kind]) + " (" + juce::String (b.getX()) + ", " + juce::String (b.getY()) + ", "
         + juce::String (b.getWidth()) + ", " + juce::String (b.getHeight()) + ")";
}

RecordingContext::RecordingContext (juce::Rectangle<int> deviceBounds)
{
    // The bottom state: identity transform, the whole device as clip, opaque black fill. It must
    // stay on the stack, as state() reads the back unconditionally.
    stack.push_back ({ {}, deviceBounds.toFloat(), juce::FillType (juce::Colours::black), juce::Font(), 1.0f });
}

juce::Rectangle<float> RecordingContext::toDevice (juce::Rectangle<float> r) const
{
    const auto& t = state().transform;
    if (t.isOnlyTranslation())
        return r.translated (t.getTranslationX(), t.getTranslationY());
    // Scaled or rotated: the corners' bounds, with the sign of the size kept.
    auto corners = juce::Rectangle<float> (r.getX(), r.getY(), std::abs (r.getWidth()), std::abs (r.getHeight())).transformedBy (t);
    // Scaled by 2, a rectangle at (10, 10) sized -5 by 4 becomes one at (20, 20) sized -10 by 8.
    return corners.withSize (r.getWidth() < 0.0f ? -corners.getWidth() : corners.getWidth(),
                             r.getHeight() < 0.0f ? -corners.getHeight() : corners.getHeight());
}

void RecordingContext::record (DrawnShape::Kind kind, juce::Rectangle<float> bounds)
{
    const auto& fill = state().fill;
    // A gradient or image fill is stored as the default transparent colour, so shownAlpha gives 0
    // for such a shape.
    recorded.push_back ({ kind, bounds, fill.isColour() ? fill.colour : juce::Colour(), state().layerOpacity });
}

void RecordingContext::setOrigin (juce::Point<int> o)
{
    addTransform (juce::AffineTransform::translation (o.toFloat()));
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    // The new transform applies first, then those already set. After a scale by 2, a translation
    // by 10 moves shapes 20 device pixels.
    state().transform = t.followedBy (state().transform);
}

float RecordingContext::getPhysicalPixelScaleFactor()
{
    // The determinant is the area scale, so its root is the mean length scale: 2 by 8 gives 4. The
    // absolute value keeps mirrored transforms from producing a NaN.
    return std::sqrt (std::abs (state().transform.getDeterminant()));
}

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    const auto device = toDevice (r.toFloat());
    // Recorded before the intersection, so the shape shows the full rectangle asked for, including
    // parts outside the current clip.
    record (DrawnShape::Kind::clipRectangle, device);
    state().clip = state().clip.getIntersection (device);
    return ! isClipEmpty();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    for (const auto& r : list)
        record (DrawnShape::Kind::clipRectangle, toDevice (r.toFloat()));
    // The clip is kept as one rectangle, so a list narrows it to its bounding box and gaps between
    // its rectangles still count as inside.
    state().clip = state().clip.getIntersection (toDevice (list.getBounds().toFloat()));
    return ! isClipEmpty();
}

void RecordingContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    const auto bounds = path.getBoundsTransformed (t.followedBy (state().transform));
    record (DrawnShape::Kind::pathBounds, bounds);
    state().clip = state().clip.getIntersection (bounds);
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    // Asked before a text is laid out in r: record the box and let the text be drawn.
    record (DrawnShape::Kind::textBox, toDevice (r.toFloat()));
    return true;
}

juce::Rectangle<int> RecordingContext::getClipBounds() const
{
    const auto& t = state().transform;
    // Callers expect their own coordinates, so the device clip goes back through the inverse and
    // is rounded outwards: a width of 101 under a scale of 2 reports 51.
    return state().clip.transformedBy (t.inverted()).getSmallestIntegerContainer();
}

bool RecordingContext::isClipEmpty() const
{
    return state().clip.isEmpty();
}

void RecordingContext::saveState()
{
    stack.push_back (stack.back());
}

void RecordingContext::restoreState()
{
    jassert (stack.size() > 1);
    // The constructor's state is never popped, even by an unmatched restore in a build without
    // assertions.
    if (stack.size() > 1)
        stack.pop_back();
}

void RecordingContext::beginTransparencyLayer (float opacity)
{
    saveState();
    // Multiplied into the copy just pushed, so nested layers of 0.5 and 0.5 record 0.25, and
    // ending the layer brings back the outer value.
    state().layerOpacity *= opacity;
}

void RecordingContext::setFill (const juce::FillType& f)
{
    state().fill = f;
}

void RecordingContext::setOpacity (float opacity)
{
    state().fill.setOpacity (opacity); // as the framework's fills hold it: a colour fill's alpha
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    record (DrawnShape::Kind::rectangle, toDevice (r.toFloat()));
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    record (DrawnShape::Kind::rectangle, toDevice (r));
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    for (const auto& r : list)
        record (DrawnShape::Kind::rectangle, toDevice (r));
}

void RecordingContext::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    record (DrawnShape::Kind::pathBounds, path.getBoundsTransformed (t.followedBy (state().transform)));
}

void RecordingContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    record (DrawnShape::Kind::image, image.getBounds().toFloat().transformedBy (t.followedBy (state().transform)));
}

void RecordingContext::drawLine (const juce::Line<float>& line)
{
    const auto& t = state().transform;
    const auto start = line.getStart().transformedBy (t);
    const auto end = line.getEnd().transformedBy (t);
    // Width and height are signed here: a line drawn leftwards or upwards has a negative size,
    // which preserves its direction.
    record (DrawnShape::Kind::line, { start.x, start.y, end.x - start.x, end.y - start.y });
}

void RecordingContext::setFont (const juce::Font& f)
{
    state().font = f;
}

const juce::Font& RecordingContext::getFont()
{
    return state().font;
}

void RecordingContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    const auto& font = state().font;
    juce::Path outline;
    if (auto typeface = font.getTypefacePtr())
        typeface->getOutlineForGlyph (glyphNumber, outline);
    // The order matters: the outline is sized by the font first, then placed by the glyph's
    // transform, then by the context's.
    const auto toDeviceGlyph = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                   .followedBy (t)
                                   .followedBy (state().transform);
    // A glyph without an outline, such as a space, still gets an entry: an empty rectangle at its
    // transformed origin.
    record (DrawnShape::Kind::glyph, outline.isEmpty() ? juce::Rectangle<float>().withPosition (juce::Point<float>().transformedBy (toDeviceGlyph))
                                                       : outline.getBoundsTransformed (toDeviceGlyph));
}
