#pragma once

#include "Skin.h"

namespace AutoDetect
{
/** The state's clip in its lane, cut at the lanes area's edges: body (record colour while
    recording), a name strip darker or brighter than the body, the name and the recorded events
    in the content colour. Nothing when the clip is hidden, empty or outside the visible beats. */
void paintClip (const Skin& skin, juce::Graphics& g, const Layout& layout, const ArrangementState& state,
                juce::Colour normalColour, juce::Colour recordColour, juce::Colour contentColour,
                juce::Colour nameColour, float cornerRadius, bool darkerStrip, const juce::String& name);

/** The recording of one bar as the hardware sends it, in content between the beats start and
    end: an event 0.12 beat after every beat from beat 4 on, as note bars (midi) or decaying
    blips, the downbeat's larger. */
void paintClipContent (juce::Graphics& g, juce::Rectangle<float> content, const Layout& layout, bool midi,
                       double startBeat, double endBeat, juce::Colour colour);

/** paintClipContent's note bars alone. */
void paintMidiNotes (juce::Graphics& g, juce::Rectangle<float> content, const Layout& layout,
                     double startBeat, double endBeat, juce::Colour colour);
} // namespace AutoDetect
