#include "ScriptPlayer.h"

#include "ThreadPriority.h"

#include <cmath>
#include <iomanip>
#include <iostream>

namespace
{
    /** How often a fast run stops to dispatch messages, in wall-clock milliseconds. */
    constexpr double fastPumpIntervalMs = 10.0;

    /** Time given after a prepare, and at the end of a run, for latency changes to arrive. */
    constexpr int prepareSettleMs = 100;
    constexpr int endSettleMs = 300;

    /** Rounding noise that must not cost a whole extra block. */
    constexpr double sampleTolerance = 1.0e-6;

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
}

ScriptPlayer::ScriptPlayer (juce::AudioPluginInstance& pluginToPlay, std::optional<bool> forcedRealtimeToUse)
    : plugin (pluginToPlay),
      latencyReporter (pluginToPlay),
      forcedRealtime (forcedRealtimeToUse),
      realtime (forcedRealtimeToUse.value_or (true))
{
    plugin.setPlayHead (&playHead);
    setRealtime (realtime);
}

ScriptPlayer::~ScriptPlayer()
{
    plugin.setPlayHead (nullptr);
}

juce::Result ScriptPlayer::run (const std::vector<TransportScript::Step>& steps)
{
    restartPacing();

    for (const auto& step : steps)
        if (const auto result = perform (step); result.failed())
            return result;

    prepareIfChanged();
    pumpMessages (endSettleMs);
    plugin.releaseResources();
    return juce::Result::ok();
}

juce::Result ScriptPlayer::perform (const TransportScript::Step& step)
{
    using namespace TransportScript;
    const auto& command = step.command;

    if (const auto* rate = std::get_if<SetSampleRate> (&command))
    {
        wanted.sampleRate = rate->hertz;
    }
    else if (const auto* block = std::get_if<SetBlockSize> (&command))
    {
        if (block->prepared)
            wanted.blockSize = block->samples;
        else if (block->samples > wanted.blockSize)
            return juce::Result::fail ("line " + juce::String (step.line) + ": unprepared blocks of "
                                       + juce::String (block->samples) + " samples are larger than the prepared "
                                       + juce::String (wanted.blockSize));

        deliveredBlockSize = block->samples;
    }
    else if (const auto* tempo = std::get_if<SetTempo> (&command))
    {
        // On the song position, as in a tempo map: a block that started before it already
        // reported the old tempo, and a replay after a jump meets the change at the same place.
        playHead.getTimeline().setTempo (scriptPpq, tempo->bpm);
    }
    else if (const auto* meter = std::get_if<SetMeter> (&command))
    {
        playHead.getTimeline().setMeter (scriptPpq, { meter->numerator, meter->denominator });
    }
    else if (const auto* pacing = std::get_if<SetRealtime> (&command))
    {
        setRealtime (forcedRealtime.value_or (pacing->enabled));
    }
    else if (const auto* jump = std::get_if<JumpToBar> (&command))
    {
        scriptPpq = playHead.getTimeline().ppqOfBar (jump->bar - 1);
        playHead.moveTo (scriptPpq);
        printPosition (step.line, command);
    }
    else if (const auto* play = std::get_if<Play> (&command))
    {
        prepareIfChanged();
        const auto& timeline = playHead.getTimeline();

        scriptPpq = play->duration.unit == Duration::Unit::bars
                        ? timeline.ppqAfterBars (scriptPpq, play->duration.amount)
                        : timeline.ppqAtTime (timeline.timeAtPpq (scriptPpq) + secondsOf (play->duration));

        playHead.setPlaying (true);
        processBlocks (blocksToReach (scriptPpq));
        printPosition (step.line, command);
    }
    else if (const auto* stop = std::get_if<Stop> (&command))
    {
        prepareIfChanged();
        playHead.setPlaying (false);
        processBlocks (static_cast<std::int64_t> (std::ceil (secondsOf (stop->duration) * wanted.sampleRate / deliveredBlockSize - sampleTolerance)));
        printPosition (step.line, command);
    }

    return juce::Result::ok();
}

double ScriptPlayer::secondsOf (const TransportScript::Duration& duration) const
{
    using Unit = TransportScript::Duration::Unit;

    switch (duration.unit)
    {
        case Unit::milliseconds:  return duration.amount / 1000.0;
        case Unit::seconds:       return duration.amount;
        case Unit::samples:       return duration.amount / wanted.sampleRate;
        case Unit::blocks:        return duration.amount * deliveredBlockSize / wanted.sampleRate;
        case Unit::bars:
        {
            // While stopped, bars are timed at the tempo and meter of the stop position.
            const auto& timeline = playHead.getTimeline();
            const auto ppq = playHead.getPpq();
            return duration.amount * timeline.barAtPpq (ppq).meter.quartersPerBar() * 60.0 / timeline.tempoAtPpq (ppq);
        }
    }

    return 0.0;
}

std::int64_t ScriptPlayer::blocksToReach (double ppq) const
{
    const auto samples = playHead.getTimeline().timeAtPpq (ppq) * wanted.sampleRate
                         - static_cast<double> (playHead.getTimeInSamples());

    return samples > 0.0 ? static_cast<std::int64_t> (std::ceil (samples / deliveredBlockSize - sampleTolerance)) : 0;
}

void ScriptPlayer::prepareIfChanged()
{
    if (prepared == wanted)
        return;

    if (prepared.has_value())
        plugin.releaseResources();

    playHead.setSampleRate (wanted.sampleRate);
    plugin.prepareToPlay (wanted.sampleRate, wanted.blockSize);
    prepared = wanted;

    const auto numChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    buffer.setSize (numChannels, wanted.blockSize);

    std::cout << "prepare: " << juce::roundToInt (wanted.sampleRate) << " Hz, " << wanted.blockSize << " samples per block" << std::endl;

    // The plug-in answers a prepare with its latency asynchronously; like an audio device that
    // takes a moment to start, give the answer time to arrive before the first block.
    latencyReporter.holdChanges();
    pumpMessages (prepareSettleMs);
    latencyReporter.reportAfterPrepare();

    // Preparing takes time a real device would not wait for.
    restartPacing();
}

void ScriptPlayer::processBlocks (std::int64_t numBlocks)
{
    for (std::int64_t i = 0; i < numBlocks; ++i)
    {
        waitForNextBlock();

        buffer.setSize (buffer.getNumChannels(), deliveredBlockSize, false, false, true);
        buffer.clear();
        midi.clear();
        plugin.processBlock (buffer, midi);

        playHead.advance (deliveredBlockSize);
        samplesSincePacingStart += deliveredBlockSize;
    }
}

void ScriptPlayer::waitForNextBlock()
{
    if (! realtime)
    {
        if (nowMs() - lastPumpMs >= fastPumpIntervalMs)
        {
            pumpMessages (1);
            lastPumpMs = nowMs();
        }

        return;
    }

    const auto dueMs = pacingStartMs + static_cast<double> (samplesSincePacingStart) * 1000.0 / wanted.sampleRate;

    for (auto remainingMs = dueMs - nowMs(); remainingMs > 0.0; remainingMs = dueMs - nowMs())
        pumpMessages (std::max (1, static_cast<int> (remainingMs)));
}

void ScriptPlayer::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void ScriptPlayer::setRealtime (bool shouldBeRealtime)
{
    // Blocks in real time come from this thread, at the priority hosts give their audio threads.
    if (shouldBeRealtime)
        usb::raiseToRealTimePriority();

    realtime = shouldBeRealtime;
    restartPacing();
}

void ScriptPlayer::restartPacing()
{
    pacingStartMs = lastPumpMs = nowMs();
    samplesSincePacingStart = 0;
}

void ScriptPlayer::printPosition (int line, const TransportScript::Command& command) const
{
    const auto ppq = playHead.getPpq();
    const auto bar = playHead.getTimeline().barAtPpq (ppq);

    std::cout << "line " << line << ": " << TransportScript::toText (command) << " -> "
              << (playHead.isPlaying() ? "playing" : "stopped") << " at bar " << (bar.index + 1)
              << " (" << bar.meter.numerator << "/" << bar.meter.denominator << ", "
              << playHead.getTimeline().tempoAtPpq (ppq) << " bpm), ppq " << std::fixed << std::setprecision (3)
              << ppq << std::defaultfloat << ", sample " << playHead.getTimeInSamples() << std::endl;
}
