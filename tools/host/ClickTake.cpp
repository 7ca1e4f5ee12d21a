/*
 * Turns click times in ms into places in the song, then plays them back block by block. place()
 * looks each time up in the list of heard blocks and stores the result in clicksPpq, which feed()
 * and offsetsFromBeatsMs() only read. As the places are in quarter notes, a take can be fed at
 * another sample rate or block size than it was recorded at.
 */
#include "ClickTake.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
    constexpr float clickLevel = 0.5f;
    constexpr int clickNote = 60;
    constexpr double noteLengthMs = 20.0;

    /** The place on the timeline whose audio was heard at ms: within the block heard last before
        it, or nothing outside the blocks. */
    std::optional<double> placeHeardAt (double ms, const std::vector<ClickTake::HeardBlock>& heard, double msPerQuarter)
    {
        // Needs heard sorted by heardMs. A click exactly at a block's heardMs belongs to that
        // block.
        const auto after = std::upper_bound (heard.begin(), heard.end(), ms,
                                             [] (double t, const ClickTake::HeardBlock& b) { return t < b.heardMs; });
        if (after == heard.begin())
            return std::nullopt;

        const auto& block = *(after - 1);
        // At 500 ms per quarter, a click 100 ms into a block at ppq 2.0 lands at 2.2.
        const auto ppq = block.ppq + (ms - block.heardMs) / msPerQuarter;
        // The last block has no successor to end it, so it is taken to be as long as the step
        // before it: after blocks at 1.0 and 1.25, a click at 1.5 or later is dropped. A single
        // block has no such limit.
        if (after == heard.end() && heard.size() >= 2 && ppq >= 2.0 * block.ppq - (after - 2)->ppq)
            return std::nullopt;
        return ppq;
    }
}

ClickTake ClickTake::place (Source source, const std::vector<double>& clickMs, const std::vector<HeardBlock>& heard,
                            double msPerQuarter, double fromPpq, double toPpq)
{
    ClickTake take;
    take.source = source;

    for (const auto ms : clickMs)
        if (const auto ppq = placeHeardAt (ms, heard, msPerQuarter); ppq && *ppq >= fromPpq && *ppq < toPpq)
            take.clicksPpq.push_back (*ppq);

    return take;
}

void ClickTake::feed (double blockPpq, double samplesPerQuarter, double sampleRate, juce::AudioBuffer<float>& audio,
                      int sideChainChannel, juce::MidiBuffer& midi) const
{
    const auto blockStart = std::llround (blockPpq * samplesPerQuarter);
    const auto blockEnd = blockStart + audio.getNumSamples();
    const auto noteSamples = std::llround (noteLengthMs * sampleRate / 1000.0);
    const auto inBlock = [&] (long long sample) { return sample >= blockStart && sample < blockEnd; };

    for (const auto click : clicksPpq)
    {
        const auto sample = std::llround (click * samplesPerQuarter);

        if (source == Source::audio)
        {
            if (inBlock (sample) && sideChainChannel < audio.getNumChannels())
                audio.setSample (sideChainChannel, static_cast<int> (sample - blockStart), clickLevel);
            continue;
        }

        if (inBlock (sample))
            midi.addEvent (juce::MidiMessage::noteOn (1, clickNote, (juce::uint8) 100), static_cast<int> (sample - blockStart));
        // Tested apart from the note-on, as it may fall in a later block: at 48000 Hz the note
        // lasts 960 samples, longer than a 512-sample block.
        if (inBlock (sample + noteSamples))
            midi.addEvent (juce::MidiMessage::noteOff (1, clickNote), static_cast<int> (sample + noteSamples - blockStart));
    }
}

std::vector<double> ClickTake::offsetsFromBeatsMs (double bpm) const
{
    std::vector<double> offsets;
    for (const auto ppq : clicksPpq)
        offsets.push_back ((ppq - std::round (ppq)) * 60000.0 / bpm);
    return offsets;
}
