#pragma once

#include "ClassicPalette.h"
#include "wizard/scenes/framework/Skin.h"

namespace AutoDetect
{
/** The look of every host without a skin of its own: a simplified arrangement in the host's
    colours, track names, transport position, header width and header buttons, and the host's
    own routing picture. */
class ClassicSkin : public Skin
{
public:
    ClassicSkin (int sourceChoice, Daw host);

    const Daw daw;
    const ClassicPalette palette;

    juce::String trackName (int track) const override;
    bool transportAtBottom() const override;
    float headerWidth() const override;
    bool isMoveClipRoute() const override;
    juce::Colour backgroundColour() const override;
    juce::Colour laneColour (int lane) const override;
    void layoutTransport (Layout& layout) const override;
    void layoutTrackHeaders (Layout& layout) const override;
    void paintTransport (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const override;
    void paintRuler (juce::Graphics& g, const Layout& layout) const override;
    void paintTrackHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track,
                           const SceneAssets& assets) const override;
    void paintGrid (juce::Graphics& g, const Layout& layout) const override;
    void paintClips (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const override;
    void paintRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase,
                     const SceneAssets& assets) const override;

    /** The recorded clip's colour for the source. */
    juce::Colour clipColour() const;

    /** A small header or transport button: a rounded fill with its label centred in bold. */
    static void paintLabelledButton (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour fill,
                                     juce::Colour textColour, const juce::String& label);

    /** Pro Tools' edit-mode block, its lit cell moving from "SLIP" (0) to "GRID" (1). */
    static void paintEditModeGrid (juce::Graphics& g, juce::Rectangle<float> rect, float gridAmount);

    /** Where the route picture's pointer finds the "ROUTE" button of REAPER's recording track. */
    static juce::Rectangle<float> reaperRouteButtonBounds (const Layout& layout);

    /** The compact arrangement at the top of several route pages (ruler and two 24-high lanes,
        the clip in the recording lane); its layout is returned for the pages' pointers. */
    Layout paintTopArrangement (juce::Graphics& g, juce::Rectangle<float> area, const SceneAssets& assets) const;

    // The route pages, each painted over the area already filled with the backdrop.
    void paintDefaultRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    void paintProToolsRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    void paintReaperRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    void paintCubaseRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    void paintStudioOneRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    void paintMidiInputRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    void paintReasonRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const;
    /** In FL Studio's own colours, without the artwork. */
    void paintFlStudioRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase) const;

private:
    void paintReaperHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track) const;
    void paintProToolsHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track) const;
    void paintDefaultHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track,
                             const SceneAssets& assets) const;
};
} // namespace AutoDetect
