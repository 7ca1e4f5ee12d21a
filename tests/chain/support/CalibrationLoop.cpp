#include "CalibrationLoop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

#include "HostModel.h"
#include "QTavoProtocol.h"
#include "ScriptedPlayHead.h"
#include "SongRun.h"
#include "UnitTicks.h"
#include "VirtualChain.h"
#include "WizardUser.h"

namespace chain
{
namespace
{
    /** The host's channel of the plug-in's calibration side-chain. */
    constexpr int sideChainChannel = 2;
    constexpr float clickLevel = 0.5f;
    constexpr int clickNote = 60;
    constexpr double noteLengthMs = 20.0;

    /** The driver locks within about a second and a half of the stream's start. */
    constexpr double lockLimitMs = 5000.0;
    /** The window's timer. */
    constexpr double windowTickMs = 10.0;
    /** Stopped after the lock and between passes, as a user is between takes. */
    constexpr double pauseMs = 500.0;

    /** A recording pass plays two bars of 4/4 from the start of the song; the take the user keeps
        is one bar across the bar line at ppq 4, from half a beat before it, and plays back from
        its start. */
    constexpr double passEndPpq = 8.0;
    constexpr double takeStartPpq = 3.5;
    constexpr double takeEndPpq = 7.5;

    /** A recording on the host's timeline: where each click sits, in quarter notes. */
    struct Take
    {
        ClickSource source = ClickSource::audio;
        std::vector<double> clicksPpq;
    };

    /** When the host's audio from a playing block's first sample on is heard, on the chain's clock. */
    struct HeardBlock
    {
        double heardMs = 0.0;
        double ppq = 0.0;
    };

    double median (std::vector<double> values)
    {
        if (values.empty())
            return std::nan ("");
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    }

    /** The host of the loop: one plain session at a constant tempo in 4/4, the blocks late as the
        seed's plain song has them, the plug-in's inputs fed from a take while it plays back. */
    class LoopHost
    {
    public:
        LoopHost (const CalibrationRequest& r, Song timingSong)
            : request (r),
              timing (std::move (timingSong)),
              chain (r.sampleRate, r.blockSize, units::UnitConfig::metraxa()),
              samplesPerQuarter (r.sampleRate * 60.0 / r.bpm),
              blockMs (r.blockSize / (r.sampleRate * (1.0 + timing.driftPpm * 1e-6)) * 1000.0)
        {
            playHead.setSampleRate (r.sampleRate);
            playHead.getTimeline().setTempo (0.0, r.bpm);
        }

        PluginAudioProcessor& processor()   { return chain.processor(); }

        /** The plug-in's window, open from here on, its timer on the chain's clock. */
        WizardUser& openWindow()
        {
            window = std::make_unique<WizardUser> (chain.processor());
            nextWindowTickMs = dueMs + windowTickMs;
            return *window;
        }

        void waitForLock()
        {
            while (chain.tracking().resyncing && dueMs < lockLimitMs)
                runBlock (nullptr);
        }

        void pause()
        {
            playHead.setPlaying (false);
            for (const auto until = dueMs + pauseMs; dueMs < until;)
                runBlock (nullptr);
        }

        /** Plays from one place in the song to another, the plug-in hearing the take meanwhile. */
        void play (double fromPpq, double toPpq, const Take* take)
        {
            heard.clear();
            playHead.moveTo (fromPpq);
            playHead.setPlaying (true);
            while (playHead.getTransport().getPpq() < toPpq)
                runBlock (take);
            pause();
        }

        /** The unit's clicks during the last pass, as the user's interface recorded them onto the
            timeline, from one place to another. */
        Take recordLastPass (ClickSource source, double fromPpq, double toPpq) const
        {
            std::vector<UnitTick> ticks;
            for (const auto* sink : chain.sinks())
                addUnitTicks (*sink, DeviceSide::firstFrame, unitSlotsPerMs (request.sampleRate), ticks);

            Take take { source, {} };
            for (const auto& tick : ticks)
            {
                const auto ppq = placeHeardAt (tick.ms + request.interfaceDelayMs);
                if (tick.intoBar % SYNC_TICKS_PER_QUARTER == 0 && ppq && *ppq >= fromPpq && *ppq < toPpq)
                    take.clicksPpq.push_back (*ppq);
            }
            return take;
        }

    private:
        void runBlock (const Take* take)
        {
            const auto index = static_cast<std::size_t> (blocksRun++) % timing.lateness.size();
            const auto delivery = std::max (lastDelivery, dueMs + timing.lateness[index]);
            while (static_cast<double> (chain.frame()) + 1.0 < delivery)
                chain.advanceFrame();

            const auto ppq = playHead.getTransport().getPpq();
            if (playHead.isPlaying())
                heard.push_back ({ dueMs + chain.processor().getLatencySamples() / request.sampleRate * 1000.0
                                       + ListeningSetup{}.outputLatencyBlocks * blockMs,
                                   ppq });

            if (take != nullptr && playHead.isPlaying())
                chain.processBlock (*playHead.getPosition(), request.blockSize,
                                    [&] (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) { feed (*take, ppq, audio, midi); });
            else
                chain.processBlock (*playHead.getPosition(), request.blockSize);

            lastDelivery = delivery;
            playHead.advance (request.blockSize);
            dueMs += blockMs;

            for (; window != nullptr && nextWindowTickMs <= dueMs; nextWindowTickMs += windowTickMs)
                window->tick();
        }

        /** The take's clicks that fall into the block starting at ppq, at the samples the
            host's timeline has them on. */
        void feed (const Take& take, double ppq, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) const
        {
            const auto blockStart = std::llround (ppq * samplesPerQuarter);
            const auto noteSamples = std::llround (noteLengthMs * request.sampleRate / 1000.0);
            const auto inBlock = [&] (std::int64_t sample) { return sample >= blockStart && sample < blockStart + request.blockSize; };

            for (const auto click : take.clicksPpq)
            {
                const auto sample = std::llround (click * samplesPerQuarter);
                if (take.source == ClickSource::audio && inBlock (sample))
                    audio.setSample (sideChainChannel, static_cast<int> (sample - blockStart), clickLevel);
                if (take.source == ClickSource::midi && inBlock (sample))
                    midi.addEvent (juce::MidiMessage::noteOn (1, clickNote, (juce::uint8) 100), static_cast<int> (sample - blockStart));
                if (take.source == ClickSource::midi && inBlock (sample + noteSamples))
                    midi.addEvent (juce::MidiMessage::noteOff (1, clickNote), static_cast<int> (sample + noteSamples - blockStart));
            }
        }

        /** The place on the timeline whose audio the host had heard at ms, during the last pass. */
        std::optional<double> placeHeardAt (double ms) const
        {
            const auto after = std::upper_bound (heard.begin(), heard.end(), ms,
                                                 [] (double t, const HeardBlock& b) { return t < b.heardMs; });
            if (after == heard.begin() || (after == heard.end() && ms >= heard.back().heardMs + blockMs))
                return std::nullopt;
            const auto& block = *(after - 1);
            return block.ppq + (ms - block.heardMs) / (blockMs * samplesPerQuarter / request.blockSize);
        }

        const CalibrationRequest request;
        const Song timing;
        VirtualChain chain;
        ScriptedPlayHead playHead;
        const double samplesPerQuarter;
        const double blockMs;
        std::int64_t blocksRun = 0;
        double dueMs = 0.0;
        double lastDelivery = 0.0;
        std::vector<HeardBlock> heard;
        std::unique_ptr<WizardUser> window;
        double nextWindowTickMs = 0.0;
    };

    std::vector<double> offsetsFromBeats (const Take& take, double bpm)
    {
        std::vector<double> offsets;
        for (const auto ppq : take.clicksPpq)
            offsets.push_back ((ppq - std::round (ppq)) * 60000.0 / bpm);
        return offsets;
    }

    /** The host's lateness and drift from the seed's plain song: everyday lateness, below the
        driver's margin, so that no late block disturbs a take. */
    Song timingFor (const CalibrationRequest& request)
    {
        auto song = plainSong (request.seed, 30.0, request.sampleRate, request.blockSize);
        song.lateness.lateBlockChance = 0.0;
        song.lateness.holdUpsPerSecond = 0.0;
        auto timing = makeSong (song);
        timing.driftPpm = request.driftPpm.value_or (timing.driftPpm);
        return timing;
    }
}

double CalibrationFigures::medianAfterMs() const   { return median (offsetsAfterMs); }
double CalibrationFigures::medianBeforeMs() const  { return median (offsetsBeforeMs); }

double CalibrationFigures::worstAfterMs() const
{
    double worst = 0.0;
    for (const auto offset : offsetsAfterMs)
        worst = std::max (worst, std::abs (offset));
    return offsetsAfterMs.empty() ? std::nan ("") : worst;
}

CalibrationFigures runCalibrationLoop (const CalibrationRequest& request)
{
    const auto timing = timingFor (request);
    LoopHost host (request, timing);
    auto& processor = host.processor();
    CalibrationFigures figures;
    figures.driftPpm = timing.driftPpm;
    figures.adjustmentBeforeMs = processor.latencyAdjustment.load() * 1000.0;

    host.waitForLock();
    host.pause();

    host.play (0.0, passEndPpq, nullptr);
    const auto take = host.recordLastPass (request.source, takeStartPpq, takeEndPpq);
    figures.offsetsBeforeMs = offsetsFromBeats (take, request.bpm);

    auto& window = host.openWindow();
    figures.wizardReachedPlayBack = window.walkToPlayBack (request.source == ClickSource::midi);
    host.play (takeStartPpq, takeEndPpq, &take);
    figures.wizardShowsResult = window.showsDone();
    figures.wizardResultMs = window.resultMs();
    figures.armedAfterPlayback = processor.isCalibrationArmed();
    figures.storedAdjustmentMs = processor.latencyAdjustment.load() * 1000.0;
    figures.wizardClosed = window.finish() && ! window.wizardShown();

    host.play (0.0, passEndPpq, nullptr);
    figures.offsetsAfterMs = offsetsFromBeats (host.recordLastPass (request.source, 0.0, passEndPpq), request.bpm);
    return figures;
}

std::string describe (const CalibrationRequest& request, const CalibrationFigures& figures)
{
    std::ostringstream text;
    text.setf (std::ios::fixed);
    text.precision (3);
    text << request.sampleRate / 1000.0 << " kHz/" << request.blockSize << ", " << (request.source == ClickSource::audio ? "audio" : "MIDI ")
         << ", interface " << std::showpos << request.interfaceDelayMs << std::noshowpos << " ms, seed " << request.seed
         << ": clicks before " << figures.medianBeforeMs() << " ms (median of " << figures.offsetsBeforeMs.size()
         << "), stored adjustment " << figures.storedAdjustmentMs << " ms (wizard "
         << (figures.wizardShowsResult ? "done, " : "NOT done, ") << figures.wizardResultMs << " ms), clicks after: median " << figures.medianAfterMs() << " ms, worst " << figures.worstAfterMs() << " ms of "
         << figures.offsetsAfterMs.size();
    return text.str();
}

std::string replayCommand (const CalibrationRequest& request)
{
    std::ostringstream command;
    command << "build/tests/chain/qtavo_chain_simulation --calibration --seed " << request.seed << " --rate " << request.sampleRate
            << " --block " << request.blockSize << " --source " << (request.source == ClickSource::audio ? "audio" : "midi")
            << " --interface " << request.interfaceDelayMs;
    if (request.driftPpm)
        command << " --drift " << *request.driftPpm;
    return command.str();
}

} // namespace chain
