#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** A take of a unit's clicks, as a DAW records it: where on the host's timeline each click sits,
    in quarter notes, at a constant tempo from the start of the song. Played back, the take puts
    each click on the sample of the timeline it sits at: an impulse in the plug-in's calibration
    side-chain for a recording of the unit's sound, a note on its MIDI input for a recording of
    the note it sends with each click.
*/
class ClickTake
{
public:
    enum class Source { audio, midi };

    /** When the host's audio from a playing block's first sample on is heard, in ms on the clock
        the clicks are timed on, and where in the song that block starts. */
    struct HeardBlock
    {
        double heardMs = 0.0;
        double ppq = 0.0;
    };

    ClickTake() = default;

    /** The clicks heard at clickMs (the user's interface's own delay already added), placed where
        the host was heard at that moment, kept where they fall from fromPpq up to toPpq. */
    static ClickTake place (Source source, const std::vector<double>& clickMs, const std::vector<HeardBlock>& heard,
                            double msPerQuarter, double fromPpq, double toPpq);

    Source getSource() const noexcept                      { return source; }
    const std::vector<double>& getClicksPpq() const noexcept { return clicksPpq; }

    /** Writes the clicks of the block that starts at blockPpq into the block's inputs. */
    void feed (double blockPpq, double samplesPerQuarter, double sampleRate, juce::AudioBuffer<float>& audio,
               int sideChainChannel, juce::MidiBuffer& midi) const;

    /** Each click's distance from the nearest beat, in ms at the tempo given. */
    std::vector<double> offsetsFromBeatsMs (double bpm) const;

private:
    Source source = Source::audio;
    std::vector<double> clicksPpq;
};
