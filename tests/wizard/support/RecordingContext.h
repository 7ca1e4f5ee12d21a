#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** What a picture asked a graphics context to draw, in device coordinates (after the picture's
    transforms): every filled or clipped rectangle, every path's bounds, line, image destination,
    glyph box, and every box text was laid out in (the framework asks the context whether a text's
    box is visible before it lays the text out). */
struct DrawnShape
{
    enum class Kind
    {
        rectangle,
        clipRectangle,
        pathBounds,
        line,
        image,
        glyph,
        textBox
    };

    Kind kind;
    juce::Rectangle<float> bounds; // for a line: its start as the position, end - start as the size
    juce::Colour colour;           // the fill's colour when it is a plain colour
    float opacity = 1.0f;          // the open transparency layers' opacity (the fill's own is its colour's alpha)
};

/** How opaque a shape shows over what is under it: its colour's alpha through its opacity. */
inline float shownAlpha (const DrawnShape& shape)
{
    return shape.colour.getFloatAlpha() * shape.opacity;
}

juce::String describe (const DrawnShape& shape);

/** A context that draws nothing and records every shape, so a test can look at a picture's
    geometry: the transforms, clip, fill and opacity are followed as a real context would. The clip
    only narrows what getClipBounds reports; every shape is recorded, visible or not. */
class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> deviceBounds);

    const std::vector<DrawnShape>& shapes() const { return recorded; }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override;
    void addTransform (const juce::AffineTransform& t) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle (const juce::Rectangle<int>& r) override;
    bool clipToRectangleList (const juce::RectangleList<int>& list) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& path, const juce::AffineTransform& t) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override { restoreState(); }
    void setFill (const juce::FillType& f) override;
    void setOpacity (float opacity) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override;
    void fillRect (const juce::Rectangle<float>& r) override;
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override;
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override;
    void drawLine (const juce::Line<float>& line) override;
    void setFont (const juce::Font& f) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<float> clip; // device coordinates
        juce::FillType fill;
        juce::Font font;
        float layerOpacity = 1.0f; // the product of the open transparency layers' opacities
    };

    State& state() { return stack.back(); }
    const State& state() const { return stack.back(); }
    /** A rectangle in device coordinates; a negative size stays negative, so it shows. */
    juce::Rectangle<float> toDevice (juce::Rectangle<float> r) const;
    void record (DrawnShape::Kind kind, juce::Rectangle<float> bounds);

    std::vector<State> stack;
    std::vector<DrawnShape> recorded;
};
