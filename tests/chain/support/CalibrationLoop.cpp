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
        void play (double fromPpq, double toPpq, const ClickTake* take)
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
        ClickTake recordLastPass (ClickSource source, double fromPpq, double toPpq) const
        {
            std::vector<UnitTick> ticks;
            for (const auto* sink : chain.sinks())
                addUnitTicks (*sink, DeviceSide::firstFrame, unitSlotsPerMs (request.sampleRate), ticks);

            std::vector<double> clickMs;
            for (const auto& tick : ticks)
                if (tick.intoBar % SYNC_TICKS_PER_QUARTER == 0)
                    clickMs.push_back (tick.ms + request.interfaceDelayMs);

            return ClickTake::place (source, clickMs, heard, blockMs * samplesPerQuarter / request.blockSize, fromPpq, toPpq);
        }

    private:
        void runBlock (const ClickTake* take)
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
                                    [&] (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
                                    { take->feed (ppq, samplesPerQuarter, request.sampleRate, audio, sideChainChannel, midi); });
            else
                chain.processBlock (*playHead.getPosition(), request.blockSize);

            lastDelivery = delivery;
            playHead.advance (request.blockSize);
            dueMs += blockMs;

            for (; window != nullptr && nextWindowTickMs <= dueMs; nextWindowTickMs += windowTickMs)
                window->tick();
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
        std::vector<ClickTake::HeardBlock> heard;
        std::unique_ptr<WizardUser> window;
        double nextWindowTickMs = 0.0;
    };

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
    if (request.startAdjustmentMs != 0.0)
    {
        processor.latencyAdjustment = request.startAdjustmentMs / 1000.0;
        processor.updateLatencyLocked();
    }
    figures.adjustmentBeforeMs = processor.latencyAdjustment.load() * 1000.0;

    host.waitForLock();
    host.pause();

    host.play (0.0, passEndPpq, nullptr);
    const auto take = host.recordLastPass (request.source, takeStartPpq, takeEndPpq);
    figures.offsetsBeforeMs = take.offsetsFromBeatsMs (request.bpm);

    auto& window = host.openWindow();
    figures.wizardReachedPlayBack = window.walkToPlayBack (request.source == ClickSource::midi);
    host.play (takeStartPpq, takeEndPpq, &take);
    figures.wizardShowsResult = window.showsDone();
    figures.wizardResultMs = window.resultMs();
    figures.armedAfterPlayback = processor.isCalibrationArmed();
    figures.storedAdjustmentMs = processor.latencyAdjustment.load() * 1000.0;
    figures.wizardClosed = window.finish() && ! window.wizardShown();

    host.play (0.0, passEndPpq, nullptr);
    figures.offsetsAfterMs = host.recordLastPass (request.source, 0.0, passEndPpq).offsetsFromBeatsMs (request.bpm);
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
    if (request.startAdjustmentMs != 0.0)
        command << " --start " << request.startAdjustmentMs;
    if (request.driftPpm)
        command << " --drift " << *request.driftPpm;
    return command.str();
}

} // namespace chain
