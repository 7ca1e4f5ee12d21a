#pragma once

#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Timeline.h"

/** The host's transport as the plug-in sees it: a position in samples on a Timeline, playing or
    stopped, reported through the play head with tempo, meter, ppq and bar start.
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    Timeline& getTimeline() noexcept               { return timeline; }
    const Timeline& getTimeline() const noexcept   { return timeline; }

    double getPpq() const noexcept;
    std::int64_t getTimeInSamples() const noexcept   { return timeInSamples; }
    bool isPlaying() const noexcept                   { return playing; }

    /** Keeps the position in time, so the sample count is rescaled. */
    void setSampleRate (double newSampleRate) noexcept;
    void setPlaying (bool shouldPlay) noexcept        { playing = shouldPlay; }

    /** Moves to the first sample at or after ppq. */
    void moveTo (double ppq) noexcept;

    /** A processed block: the position moves on only while playing. */
    void advance (int numSamples) noexcept;

private:
    Timeline timeline;
    double sampleRate = 48000.0;
    std::int64_t timeInSamples = 0;
    bool playing = false;
};
