/*
 * Answers the questions in which hosts differ by simple values: names, sizes, colours, transport
 * position and kind of route. The host and its palette are fixed at construction, and the source,
 * asked through isMidi, chooses between the audio and MIDI variants. Track 0 is the plug-in's
 * track and track 1 the recording one.
 */
#include "ClassicSkin.h"

#include "wizard/scenes/framework/ClipPainting.h"

namespace AutoDetect
{
ClassicSkin::ClassicSkin (int sourceChoice, Daw host)
    : Skin (sourceChoice), daw (host), palette (makeClassicPalette (host))
{
}

juce::String ClassicSkin::trackName (int track) const
{
    if (track == 0)
        return palette.pluginTrackName;
    // Any index other than 0 is treated as the recording track.
    return isMidi() ? palette.midiTrackName : palette.audioTrackName;
}

bool ClassicSkin::transportAtBottom() const
{
    return daw == Daw::cubase || daw == Daw::reaper || daw == Daw::reason || daw == Daw::studioOne;
}

float ClassicSkin::headerWidth() const
{
    if (daw == Daw::reaper)
        return 150.0f;
    if (daw == Daw::proTools)
        return 118.0f;
    return 108.0f;
}

bool ClassicSkin::isMoveClipRoute() const
{
    // The two sources have separate host lists: Pro Tools moves the clip for audio only, the four
    // hosts below for MIDI only.
    if (! isMidi())
        return daw == Daw::proTools;
    return daw == Daw::unknown || daw == Daw::reason || daw == Daw::studioOne || daw == Daw::luna;
}

juce::Colour ClassicSkin::backgroundColour() const
{
    return palette.backdrop;
}

juce::Colour ClassicSkin::laneColour (int lane) const
{
    // A negative lane stands for the area around the lanes.
    return lane < 0 ? palette.lanesArea : palette.lane;
}

juce::Colour ClassicSkin::clipColour() const
{
    return isMidi() ? palette.midiClip : palette.audioClip;
}

void ClassicSkin::paintClips (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    paintClip (*this, g, layout, state, clipColour(), palette.recordLight, clipColour().brighter (0.9f),
               juce::Colour (0xFF111111).withAlpha (0.85f), palette.clipCornerRadius, false, trackName (1));
}
} // namespace AutoDetect
