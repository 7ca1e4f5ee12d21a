#pragma once

#include "wizard/scenes/framework/Skin.h"

namespace AutoDetect
{
/** The arranger look of Bitwig Studio: light grey lanes, grey headers on the left with a colour
    strip, a transport with pills and a blue display, flat ochre clips, a blue playhead marker. */
class BitwigSkin : public Skin
{
public:
    using Skin::Skin;

    float transportHeight() const override;
    float headerWidth() const override;
    juce::Colour backgroundColour() const override;
    juce::Colour laneColour (int lane) const override;
    void layoutTransport (Layout&) const override;
    void layoutTrackHeaders (Layout&) const override;
    void paintTransport (juce::Graphics&, const Layout&, const ArrangementState&) const override;
    void paintRuler (juce::Graphics&, const Layout&) const override;
    void paintTrackHeader (juce::Graphics&, const Layout&, const ArrangementState&, int track, const SceneAssets&) const override;
    void paintGrid (juce::Graphics&, const Layout&) const override;
    void paintClips (juce::Graphics&, const Layout&, const ArrangementState&) const override;
    void paintPlayhead (juce::Graphics&, const Layout&, const ArrangementState&) const override;
    void paintRoute (juce::Graphics&, juce::Rectangle<float> area, double phase, const SceneAssets&) const override;

    /** The strip at a header's left edge, and the track's square in the route picture's menu. */
    static juce::Colour headerStripColour (int track);
    static juce::Colour clipColour (bool recording);

    /** The clip's label: it names the recording track in either lane. */
    juce::String clipLabel() const;

    /** What the sidechain route picture shows at a phase. */
    struct SidechainMoment
    {
        bool sidechainPage = false; // the device's sidechain page is open
        juce::String chooserText;   // what the input chooser reads
        float trackMenuAlpha = 0.0f;
        float tapMenuAlpha = 0.0f;  // the submenu of the recording track's tap points
        bool trackItemLit = false;  // the recording track's item of the first menu
        bool postItemLit = false;   // the post-fader item of the submenu
    };

    SidechainMoment sidechainMomentAt (double phase) const;

private:
    void paintSidechainRoute (juce::Graphics&, juce::Rectangle<float> area, double phase, const SceneAssets&) const;
};

/** The transport display's position: bar, beat, then ".1.00" (beat 0 reads "1.1.1.00"). */
juce::String bitwigPositionText (double beat);
} // namespace AutoDetect
