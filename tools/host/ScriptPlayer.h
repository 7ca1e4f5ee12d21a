#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "LatencyReporter.h"
#include "ScriptedPlayHead.h"
#include "TransportScript.h"

/** Plays a transport script into a plug-in instance the way a host does: prepares it, feeds it
    blocks on the calling (message) thread with the play head following the script, prepares
    again when the rate or block size changes, and pumps the message loop between blocks.
*/
class ScriptPlayer
{
public:
    /** forcedRealtime, when set, overrides the script's realtime commands. */
    ScriptPlayer (juce::AudioPluginInstance& pluginToPlay, std::optional<bool> forcedRealtime);
    ~ScriptPlayer();

    /** Runs the steps, prepares at least once, and lets late latency changes arrive before
        releasing the plug-in. A step the host cannot carry out fails the run, naming its line.
    */
    juce::Result run (const std::vector<TransportScript::Step>& steps);

private:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;

        bool operator== (const Settings&) const = default;
    };

    juce::Result perform (const TransportScript::Step& step);
    void prepareIfChanged();
    void processBlocks (std::int64_t numBlocks);
    void waitForNextBlock();
    void pumpMessages (int milliseconds);
    void setRealtime (bool shouldBeRealtime);
    void restartPacing();

    double secondsOf (const TransportScript::Duration& duration) const;
    std::int64_t blocksToReach (double ppq) const;
    void printPosition (int line, const TransportScript::Command& command) const;

    juce::AudioPluginInstance& plugin;
    LatencyReporter latencyReporter;
    ScriptedPlayHead playHead;

    Settings wanted;
    std::optional<Settings> prepared;
    int deliveredBlockSize = wanted.blockSize;

    /** Where the script has brought the transport. Blocks end on or just after it, so durations
        are measured from here and block rounding does not pile up from one step to the next. */
    double scriptPpq = 0.0;

    const std::optional<bool> forcedRealtime;
    bool realtime = true;
    double pacingStartMs = 0.0;
    std::int64_t samplesSincePacingStart = 0;
    double lastPumpMs = 0.0;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
