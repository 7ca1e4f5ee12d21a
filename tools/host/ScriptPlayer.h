#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ClickTake.h"
#include "LatencyReporter.h"
#include "ScriptedPlayHead.h"
#include "TickRecorder.h"
#include "TransportScript.h"
#include "UnitClicks.h"

/** Plays a transport script into a plug-in instance the way a host does: prepares it on the
    calling (message) thread, feeds it blocks with the play head following the script, prepares
    again when the rate or block size changes, and keeps the message loop running. Blocks paced in
    real time come from an audio thread while the message thread pumps; fast blocks come from the
    message thread, which stops to pump every few milliseconds.
*/
class ScriptPlayer
{
public:
    /** forcedRealtime, when set, overrides the script's realtime commands; a tick recorder, when
        given, is told of every tick played. outputLatencyBlocks: how long the host's audio takes
        from a processed block to the ear, in blocks. */
    ScriptPlayer (juce::AudioPluginInstance& pluginToPlay, std::optional<bool> forcedRealtime, TickRecorder* ticks = nullptr,
                  double outputLatencyBlocks = 2.0);
    ~ScriptPlayer();

    /** Runs the steps, prepares at least once, and lets late latency changes arrive before
        releasing the plug-in. A step the host cannot carry out fails the run, naming its line.
        atLastBlock, when given, runs on this thread right after the last block, while the
        plug-in still shows what the blocks left it in: it stops without them soon after.
    */
    juce::Result run (const std::vector<TransportScript::Step>& steps, const std::function<void()>& atLastBlock = {});

    /** What carries out a wizard command in the plug-in's window; true when it could. */
    using WizardDriver = std::function<bool (TransportScript::WizardAction, TransportScript::TakeSource)>;
    void setWizardDriver (WizardDriver driver)   { wizardDriver = std::move (driver); }

private:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;

        bool operator== (const Settings&) const = default;
    };

    juce::Result perform (const TransportScript::Step& step);
    void prepareIfChanged();
    /** Plays the blocks; meanwhile runs on this thread while they play, once. */
    void processBlocks (std::int64_t numBlocks, const std::function<void()>& meanwhile = {});
    void processOneBlock();
    void pumpMessages (int milliseconds);
    void setRealtime (bool shouldBeRealtime);
    void restartPacing();

    /** Moves the play head to ppq exactly, wherever it lies. */
    void jumpTo (double ppq);
    void playFor (const TransportScript::Duration& duration);
    double secondsOf (const TransportScript::Duration& duration) const;
    std::int64_t blocksToReachScriptPosition() const;
    void printPosition (int line, const TransportScript::Command& command) const;

    // Takes of the unit's clicks, for the calibration
    juce::Result startRecording (const TransportScript::RecordTake& command);
    void finishRecording();
    juce::Result playTake (const TransportScript::PlayTake& command);
    juce::Result driveWizard (const TransportScript::Wizard& command);
    /** When the audio of the block about to be processed is heard, on the steady clock, in ms. */
    double heardMsOfNextBlock() const;
    int outputLatencySamples() const;
    /** Sets the unit's bus against the steady clock, for a take or the tick record. */
    void markUnitClock();

    juce::AudioPluginInstance& plugin;
    LatencyReporter latencyReporter;
    ScriptedPlayHead playHead;

    Settings wanted;
    std::optional<Settings> prepared;
    int deliveredBlockSize = wanted.blockSize;

    /** Where the script has brought the transport, in the song and in seconds since the play
        head last moved. Blocks end on or just after it, so durations are measured from here and
        block rounding does not pile up from one step to the next. */
    double scriptPpq = 0.0;
    double scriptSecondsSinceMove = 0.0;

    TickRecorder* const tickRecorder;
    const double outputLatencyBlocks;
    /** Samples processed since the first block, playing or not: the host's audio clock. */
    std::int64_t audioClock = 0;

    const std::optional<bool> forcedRealtime;
    bool realtime = true;
    std::chrono::steady_clock::time_point pacingStart;
    std::int64_t samplesSincePacingStart = 0;
    double lastPumpMs = 0.0;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    std::unique_ptr<UnitClicks> unitClicks;
    std::optional<TransportScript::RecordTake> recording;   // the plays up to the next stop record a take
    bool markPending = false;
    std::vector<ClickTake::HeardBlock> heardBlocks;          // of the recording: written by the audio thread
    std::optional<ClickTake> take;
    bool feedingTake = false;
    WizardDriver wizardDriver;
};
