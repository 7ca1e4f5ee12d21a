#pragma once

#include "wizard/scenes/framework/Skin.h"
#include "wizard/scenes/primitives/CursorAnimation.h"

namespace AutoDetect
{
/** The Arrangement-view look of Ableton Live: dark lanes, headers on the right with coloured title
    strips, a bar-counter transport and, for an audio recording, the recording track's input
    section with its monitoring buttons. */
class AbletonSkin : public Skin
{
public:
    using Skin::Skin;

    juce::String trackName (int track) const override;
    bool headersOnRight() const override;
    float transportHeight() const override;
    float headerWidth() const override;
    bool isMoveClipRoute() const override;
    juce::Colour backgroundColour() const override;
    juce::Colour laneColour (int lane) const override;
    void layoutTransport (Layout&) const override;
    void layoutTrackHeaders (Layout&) const override;
    void paintTransport (juce::Graphics&, const Layout&, const ArrangementState&) const override;
    void paintRuler (juce::Graphics&, const Layout&) const override;
    void paintTrackHeader (juce::Graphics&, const Layout&, const ArrangementState&, int track, const SceneAssets&) const override;
    void paintGrid (juce::Graphics&, const Layout&) const override;
    void paintClips (juce::Graphics&, const Layout&, const ArrangementState&) const override;
    void paintRoute (juce::Graphics&, juce::Rectangle<float> area, double phase, const SceneAssets&) const override;

    /** Whether the recording track's header carries the input section (audio recordings). */
    virtual bool showsInputSection() const;

    /** The colour of a track's title strip and of the clips in its lane. */
    juce::Colour trackColour (int track) const;

    /** The track as the host's choosers name it: number, "-", name ("1-Q-TAVO"). */
    juce::String numberedTrackName (int track) const;

    /** What the route picture shows at a phase. */
    struct RouteMoment
    {
        bool routed = false;          // the chooser names the routed track
        juce::String chooserText;
        juce::String belowChooserText; // the row or box under the chooser
        bool chooserOutlined = false;
        float menuAlpha = 0.0f;
        bool targetItemLit = false;
    };

    RouteMoment routeMomentAt (double phase) const;

private:
    void paintOutputRoute (juce::Graphics&, juce::Rectangle<float> area, double phase, const SceneAssets&, CursorKeyframes&) const;
    void paintSidechainRoute (juce::Graphics&, juce::Rectangle<float> area, double phase, const SceneAssets&, CursorKeyframes&) const;
};

/** The transport's bar counter: bar, beat and sixteenth as the host spaces them ("1.   1.   1"). */
juce::String abletonCounterText (double beat);
} // namespace AutoDetect
