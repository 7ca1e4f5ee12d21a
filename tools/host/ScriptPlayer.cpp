#include "ScriptPlayer.h"

#include "StoredAdjustment.h"
#include "ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <thread>

namespace
{
    /** How often a fast run stops to dispatch messages, in wall-clock milliseconds. */
    constexpr double fastPumpIntervalMs = 10.0;

    /** Time given after a prepare, and at the end of a run, for latency changes to arrive. */
    constexpr int prepareSettleMs = 100;
    constexpr int endSettleMs = 300;

    /** A block done later than this after its due time is one the machine held up: twice the
        2 ms of words the driver keeps ahead of the unit. */
    constexpr double lateBlockMs = 4.0;

    /** Rounding noise that must not cost a whole extra block. */
    constexpr double sampleTolerance = 1.0e-6;

    /** Blocks a take may last, kept without allocating on the audio thread. */
    constexpr std::size_t maxHeardBlocks = 1 << 16;
    /** How long after a stop the unit's last clicks have all sounded. */
    constexpr int lastClicksMs = 300;
    /** Time the wizard's clicks take, while the host keeps processing stopped blocks. */
    constexpr double wizardToPlayBackSeconds = 3.0;
    constexpr double wizardDoneSeconds = 1.0;

    double steadyMs (std::chrono::steady_clock::time_point time)
    {
        return std::chrono::duration<double, std::milli> (time.time_since_epoch()).count();
    }

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
}

ScriptPlayer::ScriptPlayer (juce::AudioPluginInstance& pluginToPlay, std::optional<bool> forcedRealtimeToUse, TickRecorder* ticks,
                            double outputBlocks)
    : plugin (pluginToPlay),
      latencyReporter (pluginToPlay),
      tickRecorder (ticks),
      outputLatencyBlocks (outputBlocks),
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

juce::Result ScriptPlayer::run (const std::vector<TransportScript::Step>& steps, const std::function<void()>& atLastBlock)
{
    // A take plays into the calibration side-chain, which a host enables only when asked to.
    for (const auto& step : steps)
        if (std::holds_alternative<TransportScript::RecordTake> (step.command))
            plugin.enableAllBuses();

    restartPacing();

    for (const auto& step : steps)
        if (const auto result = perform (step); result.failed())
            return result;

    prepareIfChanged();

    // The audio stops here, playing or not: for the record, the transport stops with it.
    if (tickRecorder != nullptr && playHead.isPlaying())
        tickRecorder->stopped (audioClock, deliveredBlockSize);

    if (atLastBlock)
        atLastBlock();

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
    else if (const auto* toBar = std::get_if<JumpToBar> (&command))
    {
        jumpTo (playHead.getTimeline().ppqOfBar (static_cast<double> (toBar->bar - 1)));
        printPosition (step.line, command);
    }
    else if (const auto* toPpq = std::get_if<JumpToPpq> (&command))
    {
        jumpTo (toPpq->ppq);
        printPosition (step.line, command);
    }
    else if (const auto* play = std::get_if<Play> (&command))
    {
        playFor (play->duration);
        printPosition (step.line, command);
    }
    else if (const auto* stop = std::get_if<Stop> (&command))
    {
        prepareIfChanged();

        if (tickRecorder != nullptr && playHead.isPlaying())
            tickRecorder->stopped (audioClock, deliveredBlockSize);

        playHead.setPlaying (false);
        const auto wasRecording = recording.has_value();
        processBlocks (static_cast<std::int64_t> (std::ceil (secondsOf (stop->duration) * wanted.sampleRate / deliveredBlockSize - sampleTolerance)),
                       [&] { if (wasRecording) { pumpMessages (lastClicksMs); finishRecording(); } });
        printPosition (step.line, command);
    }
    else if (const auto* record = std::get_if<RecordTake> (&command))
    {
        return startRecording (*record);
    }
    else if (const auto* playback = std::get_if<PlayTake> (&command))
    {
        const auto result = playTake (*playback);
        printPosition (step.line, command);
        return result;
    }
    else if (const auto* wizard = std::get_if<Wizard> (&command))
    {
        return driveWizard (*wizard);
    }

    return juce::Result::ok();
}

void ScriptPlayer::jumpTo (double ppq)
{
    scriptPpq = ppq;
    scriptSecondsSinceMove = 0.0;
    playHead.moveTo (ppq);

    if (tickRecorder != nullptr && playHead.isPlaying())
        tickRecorder->jumped (audioClock, deliveredBlockSize);
}

void ScriptPlayer::playFor (const TransportScript::Duration& duration)
{
    prepareIfChanged();
    const auto& timeline = playHead.getTimeline();

    // Both from the distance to go, so that they hold however far out in the song the script is.
    if (duration.unit == TransportScript::Duration::Unit::bars)
    {
        const auto quarters = timeline.quartersInBars (scriptPpq, duration.amount);
        scriptSecondsSinceMove += timeline.secondsOfQuarters (scriptPpq, quarters);
        scriptPpq += quarters;
    }
    else
    {
        const auto seconds = secondsOf (duration);
        scriptSecondsSinceMove += seconds;
        scriptPpq = timeline.ppqAfterSeconds (scriptPpq, seconds);
    }

    if (tickRecorder != nullptr && ! playHead.isPlaying())
        tickRecorder->started();

    const auto numBlocks = blocksToReachScriptPosition();
    const auto& transport = playHead.getTransport();
    const auto fromPpq = transport.getPpq();
    const auto toPpq = transport.ppqAfter (numBlocks * deliveredBlockSize);
    const auto audioStart = audioClock;
    playHead.setPlaying (true);

    // Recorded while the blocks play, so that the writing never holds up the next block.
    processBlocks (numBlocks, [&]
    {
        markUnitClock();

        if (tickRecorder != nullptr)
        {
            tickRecorder->latency (plugin.getLatencySamples(), outputLatencySamples());
            tickRecorder->played (timeline, fromPpq, toPpq, audioStart);
        }
    });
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
            const auto ppq = playHead.getTransport().getPpq();
            return duration.amount * timeline.barAtPpq (ppq).meter.quartersPerBar() * 60.0 / timeline.tempoAtPpq (ppq);
        }
    }

    return 0.0;
}

std::int64_t ScriptPlayer::blocksToReachScriptPosition() const
{
    const auto samples = scriptSecondsSinceMove * wanted.sampleRate
                         - static_cast<double> (playHead.getTransport().getSamplesSinceMove());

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

    if (tickRecorder != nullptr)
        tickRecorder->prepared (wanted.sampleRate);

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

void ScriptPlayer::processBlocks (std::int64_t numBlocks, const std::function<void()>& meanwhile)
{
    if (! realtime)
    {
        for (std::int64_t i = 0; i < numBlocks; ++i)
        {
            if (nowMs() - lastPumpMs >= fastPumpIntervalMs)
            {
                pumpMessages (1);
                lastPumpMs = nowMs();
            }

            processOneBlock();
        }

        if (meanwhile)
            meanwhile();

        return;
    }

    // Paced blocks come from an audio thread of their own, as in a host, so that whatever the
    // plug-in does on the message thread meanwhile never makes a block late. A block the machine
    // made late anyway is noted for the record.
    struct LateBlock
    {
        std::int64_t audioSample;
        double milliseconds;
    };

    std::vector<LateBlock> lateBlocks;
    lateBlocks.reserve (tickRecorder != nullptr ? static_cast<std::size_t> (numBlocks) : 0);

    std::atomic<bool> finished { false };
    std::thread audioThread ([this, numBlocks, &finished, &lateBlocks]
    {
        usb::raiseToRealTimePriority();

        for (std::int64_t i = 0; i < numBlocks; ++i)
        {
            const auto due = pacingStart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                               std::chrono::duration<double> (static_cast<double> (samplesSincePacingStart) / wanted.sampleRate));
            std::this_thread::sleep_until (due);
            const auto audioSample = audioClock;
            processOneBlock();

            const std::chrono::duration<double, std::milli> lateness = std::chrono::steady_clock::now() - due;
            if (lateness.count() > lateBlockMs && lateBlocks.size() < lateBlocks.capacity())
                lateBlocks.push_back ({ audioSample, lateness.count() });
        }

        finished = true;
    });

    if (meanwhile)
        meanwhile();

    while (! finished)
        pumpMessages (2);

    audioThread.join();

    for (const auto& block : lateBlocks)
        tickRecorder->late (block.audioSample, block.milliseconds);
}

void ScriptPlayer::processOneBlock()
{
    buffer.setSize (buffer.getNumChannels(), deliveredBlockSize, false, false, true);
    buffer.clear();
    midi.clear();

    if (playHead.isPlaying() && (feedingTake || recording))
    {
        const auto ppq = playHead.getTransport().getPpq();

        if (feedingTake && take)
            take->feed (ppq, wanted.sampleRate * 60.0 / playHead.getTimeline().tempoAtPpq (ppq), wanted.sampleRate, buffer,
                        plugin.getTotalNumInputChannels() - 1, midi);

        if (recording && heardBlocks.size() < heardBlocks.capacity())
            heardBlocks.push_back ({ heardMsOfNextBlock(), ppq });
    }

    plugin.processBlock (buffer, midi);

    playHead.advance (deliveredBlockSize);
    samplesSincePacingStart += deliveredBlockSize;
    audioClock += deliveredBlockSize;
}

void ScriptPlayer::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void ScriptPlayer::setRealtime (bool shouldBeRealtime)
{
    realtime = shouldBeRealtime;
    restartPacing();
}

void ScriptPlayer::restartPacing()
{
    pacingStart = std::chrono::steady_clock::now();
    lastPumpMs = nowMs();
    samplesSincePacingStart = 0;

    if (tickRecorder != nullptr)
        tickRecorder->paced (audioClock, realtime ? std::optional (steadyMs (pacingStart)) : std::nullopt);
}

void ScriptPlayer::markUnitClock()
{
    // A take listens from its mark on: the tick record sets the clock again only between takes.
    const auto forTicks = tickRecorder != nullptr && ! recording;
    if (! markPending && ! forTicks)
        return;
    markPending = false;

    if (unitClicks == nullptr)
        unitClicks = std::make_unique<UnitClicks>();
    if (unitClicks->mark (wanted.sampleRate) && tickRecorder != nullptr)
        tickRecorder->busClock (unitClicks->busClock().frame, unitClicks->busClock().ms);
}

int ScriptPlayer::outputLatencySamples() const
{
    return static_cast<int> (std::lround (outputLatencyBlocks * deliveredBlockSize));
}

void ScriptPlayer::printPosition (int line, const TransportScript::Command& command) const
{
    const auto report = playHead.getTransport().report();

    std::cout << "line " << line << ": " << TransportScript::toText (command) << " -> "
              << (playHead.isPlaying() ? "playing" : "stopped") << " at bar ";

    if (report.barCount.has_value())
        std::cout << *report.barCount + 1;
    else
        std::cout << "(beyond counting)";

    // To the thousandth of a quarter note near the song; far out, with every digit a double has.
    const auto nearTheSong = std::abs (report.ppq) < 1.0e12;
    std::cout << " (" << report.meter.numerator << "/" << report.meter.denominator << ", " << report.bpm << " bpm), ppq "
              << (nearTheSong ? std::fixed : std::scientific) << std::setprecision (nearTheSong ? 3 : 16) << report.ppq
              << std::defaultfloat << std::setprecision (6) << ", sample ";

    if (report.timeInSamples.has_value())
        std::cout << *report.timeInSamples;
    else
        std::cout << "(beyond counting)";

    std::cout << std::endl;
}

double ScriptPlayer::heardMsOfNextBlock() const
{
    const auto dueMs = steadyMs (pacingStart) + static_cast<double> (samplesSincePacingStart) / wanted.sampleRate * 1000.0;
    return dueMs + (plugin.getLatencySamples() + outputLatencySamples()) / wanted.sampleRate * 1000.0;
}

juce::Result ScriptPlayer::startRecording (const TransportScript::RecordTake& command)
{
    if (unitClicks == nullptr)
        unitClicks = std::make_unique<UnitClicks>();

    if (! unitClicks->connected())
        return juce::Result::fail ("a take records a unit of the device host, and none is there");

    recording = command;
    markPending = true;
    heardBlocks.clear();
    heardBlocks.reserve (maxHeardBlocks);
    return juce::Result::ok();
}

void ScriptPlayer::finishRecording()
{
    const auto delayMs = recording->interfaceMs;
    const auto source = recording->source == TransportScript::TakeSource::audio ? ClickTake::Source::audio : ClickTake::Source::midi;
    recording.reset();

    auto clicks = unitClicks->clicksSinceMark();
    for (auto& ms : clicks)
        ms += delayMs;

    const auto bpm = heardBlocks.empty() ? 120.0 : playHead.getTimeline().tempoAtPpq (heardBlocks.front().ppq);
    take = ClickTake::place (source, clicks, heardBlocks, 60000.0 / bpm, -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity());

    auto offsets = take->offsetsFromBeatsMs (bpm);
    std::sort (offsets.begin(), offsets.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
    auto sorted = offsets;
    std::sort (sorted.begin(), sorted.end());
    std::cout << "take: " << (source == ClickTake::Source::audio ? "audio" : "MIDI") << ", interface " << std::showpos << delayMs
              << std::noshowpos << " ms: " << offsets.size() << " clicks of the unit";
    if (! sorted.empty())
        std::cout << std::fixed << std::setprecision (3) << "; from the host's beats: median " << sorted[sorted.size() / 2]
                  << " ms, worst " << std::abs (offsets.back()) << " ms" << std::defaultfloat << std::setprecision (6);
    std::cout << std::endl;
}

juce::Result ScriptPlayer::playTake (const TransportScript::PlayTake& command)
{
    if (! take || take->getClicksPpq().empty())
        return juce::Result::fail ("no take with the unit's clicks to play");

    const auto seconds = playHead.getTimeline().secondsOfQuarters (command.fromPpq, command.toPpq - command.fromPpq);
    jumpTo (command.fromPpq);
    feedingTake = true;
    playFor ({ seconds, TransportScript::Duration::Unit::seconds });
    feedingTake = false;
    return juce::Result::ok();
}

juce::Result ScriptPlayer::driveWizard (const TransportScript::Wizard& command)
{
    if (! wizardDriver)
        return juce::Result::fail ("the wizard needs the plug-in's window (--editor)");

    prepareIfChanged();
    const auto toPlayBack = command.action == TransportScript::WizardAction::toPlayBack;
    const auto seconds = toPlayBack ? wizardToPlayBackSeconds : wizardDoneSeconds;
    const auto source = take && take->getSource() == ClickTake::Source::midi ? TransportScript::TakeSource::midi
                                                                             : TransportScript::TakeSource::audio;

    if (! toPlayBack)
        if (const auto adjustment = storedLatencyAdjustmentMs (plugin))
            std::cout << "calibration: the plug-in stores a Latency Adjustment of " << std::fixed << std::setprecision (3)
                      << *adjustment << " ms" << std::defaultfloat << std::setprecision (6) << std::endl;

    // The user clicks while the host goes on processing, stopped, as a DAW does.
    auto done = false;
    processBlocks (static_cast<std::int64_t> (std::ceil (seconds * wanted.sampleRate / deliveredBlockSize)),
                   [&] { done = wizardDriver (command.action, source); });

    if (! done)
        return juce::Result::fail ("the plug-in's window took no clicks: no display to click on");

    std::cout << "wizard: " << TransportScript::toText (command) << std::endl;
    return juce::Result::ok();
}
