#pragma once

#include "ArrangementState.h"
#include "Layout.h"
#include "SceneAssets.h"

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The look of a host in the wizard's pictures: the sizes and painters of its arrangement
    (transport, ruler, track headers, lanes, clip, playhead) and its routing picture. A skin is
    made for one paint and is immutable; the order of painting is fixed here, the look by the
    subclasses. */
class Skin
{
public:
    /** sourceChoice: Source::audio or Source::midi. */
    explicit Skin (int sourceChoice);
    virtual ~Skin() = default;

    const int source;
    bool isMidi() const;

    /** Track 0 is the plug-in's track, track 1 the recording track. */
    virtual juce::String trackName (int track) const;
    virtual bool headersOnRight() const;
    virtual float transportHeight() const;
    virtual bool transportAtBottom() const;
    virtual float headerWidth() const;
    virtual float rulerHeight() const;
    virtual float laneHeight() const;
    /** True where the routing step moves the recorded clip onto the plug-in's track. */
    virtual bool isMoveClipRoute() const;
    virtual juce::Colour backgroundColour() const = 0;
    /** lane -1 is the whole lanes area. */
    virtual juce::Colour laneColour (int lane) const = 0;
    /** Fills the play, stop and record buttons inside the transport. */
    virtual void layoutTransport (Layout& layout) const = 0;
    /** Fills the arm buttons (and a monitoring control, for a skin that has one). */
    virtual void layoutTrackHeaders (Layout& layout) const = 0;
    virtual void paintTransport (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const = 0;
    virtual void paintRuler (juce::Graphics& g, const Layout& layout) const = 0;
    virtual void paintTrackHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state,
                                   int track, const SceneAssets& assets) const = 0;
    virtual void paintGrid (juce::Graphics& g, const Layout& layout) const = 0;
    virtual void paintClips (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const = 0;
    virtual void paintLanes (juce::Graphics& g, const Layout& layout) const;
    virtual void paintPlayhead (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const;
    virtual void paintTrackHighlight (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const;
    /** The picture of the routing step. */
    virtual void paintRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase,
                             const SceneAssets& assets) const = 0;

    /** The arrangement laid out in r, with or without the transport bar; every size is asked of
        the skin here. */
    Layout layoutArrangement (juce::Rectangle<float> r, bool withTransport) const;

    /** Background, lanes, ruler, clip, headers, highlight, playhead, then the transport (when
        laid out). */
    void paintArrangement (juce::Graphics& g, const Layout& layout, const ArrangementState& state,
                           const SceneAssets& assets) const;
};
} // namespace AutoDetect
