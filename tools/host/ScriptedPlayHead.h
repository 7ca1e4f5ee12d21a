#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "Timeline.h"
#include "TransportPosition.h"

/** The host's transport as the plug-in sees it: a position on a Timeline, playing or stopped,
    reported through the play head with tempo, meter, ppq, bar start, bar count and time.
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    ScriptedPlayHead() = default;

    juce::Optional<PositionInfo> getPosition() const override;

    Timeline& getTimeline() noexcept                            { return timeline; }
    const Timeline& getTimeline() const noexcept                { return timeline; }
    const TransportPosition& getTransport() const noexcept      { return transport; }

    bool isPlaying() const noexcept                   { return playing; }

    /** Keeps the position in time. */
    void setSampleRate (double newSampleRate) noexcept   { transport.setSampleRate (newSampleRate); }
    void setPlaying (bool shouldPlay) noexcept           { playing = shouldPlay; }

    /** Moves to ppq exactly, wherever it lies. */
    void moveTo (double ppq) noexcept                    { transport.moveTo (ppq); }

    /** A processed block: the position moves on only while playing. */
    void advance (int numSamples) noexcept;

private:
    Timeline timeline;
    TransportPosition transport { timeline };
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptedPlayHead)
};
