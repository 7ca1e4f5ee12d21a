#include "SongRun.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <iterator>
#include <sstream>

#include "QTavoProtocol.h"
#include "ScriptedPlayHead.h"
#include "UnitTicks.h"
#include "VirtualChain.h"

namespace chain
{
namespace
{
    /** Later than this, a block leaves the driver's ring short: the fill it keeps is 2 ms. */
    constexpr double fillMarginMs = 2.0;
    /** How long after such a block ticks may be off their place, or dropped, by design. */
    constexpr double disturbedMs = 1000.0;
    /** How far from its expected place a tick may be found and still be that tick. */
    constexpr double matchToleranceMs = 250.0;
    /** How long after a late block the ticks are compared with the quiet song's. */
    constexpr double recoveryWindowMs = 2000.0;
    /** How long they must stay in place to count as back. Not much longer: a re-alignment
        restarts the drift tracker's evaluation, so with the clocks drifting its next steps may
        come later than in the quiet song, and the ticks walk off by a slot every tens of ms. */
    constexpr double settleMs = 100.0;
    /** Frames after the last block, for every packet in flight to arrive. */
    constexpr int drainFrames = 100;

    struct HostTick
    {
        double dueMs = 0.0;        // when the host processed the beat's audio, had it been on time
        double heardMs = 0.0;      // when the host's audio of the beat is heard
        std::uint32_t intoBar = 0; // beat x 768 + tick
        int segment = 0;           // a pass, or the part of one after a jump or a claim again
        bool optional = false;     // of a block a dropout skipped
    };

    struct Disturbance
    {
        double dueMs = 0.0;        // the late block's due time
    };

    /** The host: its play head, its blocks on the audio clock, and the ticks it plays. */
    class HostSide
    {
    public:
        HostSide (const Song& s, VirtualChain& c, ListeningSetup setup)
            : song (s), chain (c), listening (setup), blockSize (s.blockSize)
        {
            playHead.setSampleRate (song.sampleRate);
            playHead.getTimeline().setTempo (0.0, song.startBpm);
        }

        /** Processes every block due by the end of the frame. */
        void runBlocksBefore (double frameEndMs)
        {
            while (next < song.blocks && deliveryOf (next) <= frameEndMs)
                runBlock();
        }

        bool done() const noexcept { return next >= song.blocks; }

        std::vector<HostTick> ticks;
        std::vector<Disturbance> disturbances;
        std::optional<double> firstPlayMs;

    public:
        /** Times the reported latency changed other than at a prepare call. */
        std::size_t latencyChanges = 0;

    private:
        double msOf (int samples) const { return samples / (song.sampleRate * (1.0 + song.driftPpm * 1e-6)) * 1000.0; }
        double blockMs() const { return msOf (blockSize); }
        int samplesOf (std::int64_t block) const
        {
            return song.blockSamples.empty() ? blockSize : song.blockSamples[(std::size_t) block];
        }

        void noteLatency()
        {
            const auto latency = chain.processor().getLatencySamples();
            if (reportedLatency && *reportedLatency != latency)
                ++latencyChanges;
            reportedLatency = latency;
        }

        double deliveryOf (std::int64_t block)
        {
            return std::max (lastDelivery, dueMs + song.lateness[(std::size_t) block]);
        }

        void runBlock()
        {
            const auto block = next++;
            const auto late = song.lateness[(std::size_t) block];
            const auto delivery = deliveryOf (block);
            bool skipped = false;

            for (; action < song.actions.size() && song.actions[action].block <= block; ++action)
                apply (song.actions[action]);

            if (song.afterHoldUp == AfterHoldUp::dropout && dropoutUntil > dueMs)
                skipped = true;
            else if (song.afterHoldUp == AfterHoldUp::dropout && late >= 5.0)
                dropoutUntil = delivery;

            const auto samples = samplesOf (block);

            if (playHead.isPlaying())
                recordTicks (skipped, samples);

            if (! skipped && chain.pluginLoaded())
            {
                if (late > fillMarginMs && playHead.isPlaying() && chain.plugged())
                    disturbances.push_back ({ dueMs });

                chain.processBlock (*playHead.getPosition(), samples);
                noteLatency();
                lastDelivery = delivery;
            }

            playHead.advance (samples);
            dueMs += msOf (samples);
        }

        void recordTicks (bool skipped, int samples)
        {
            const auto& timeline = playHead.getTimeline();
            const auto from = playHead.getTransport().getPpq();
            const auto to = playHead.getTransport().ppqAfter (samples);
            const auto latencyMs = chain.processor().getLatencySamples() / song.sampleRate * 1000.0;
            const auto outputMs = listening.outputLatencyBlocks * blockMs();

            for (auto n = static_cast<std::int64_t> (std::ceil (from * SYNC_TICKS_PER_QUARTER - 1e-6));
                 static_cast<double> (n) / SYNC_TICKS_PER_QUARTER < to - 1e-9; ++n)
            {
                const auto ppq = static_cast<double> (n) / SYNC_TICKS_PER_QUARTER;
                const auto bar = timeline.barAtPpq (ppq);
                HostTick tick;
                tick.dueMs = dueMs + timeline.secondsOfQuarters (from, ppq - from) * 1000.0 * (1.0 - song.driftPpm * 1e-6);
                tick.heardMs = tick.dueMs + latencyMs + outputMs;
                tick.intoBar = static_cast<std::uint32_t> (std::llround ((ppq - bar.startPpq) * SYNC_TICKS_PER_QUARTER));
                tick.segment = segment;
                tick.optional = skipped;
                ticks.push_back (tick);
            }
        }

        void apply (const HostAction& step)
        {
            auto& timeline = playHead.getTimeline();
            const auto ppq = playHead.getTransport().getPpq();

            switch (step.kind)
            {
                case HostAction::Kind::play:
                    playHead.setPlaying (true);
                    firstPlayMs = firstPlayMs.value_or (dueMs);
                    ++segment;
                    break;
                case HostAction::Kind::stop:
                    playHead.setPlaying (false);
                    if (&step == &song.actions.back() && song.unloadAtEnd)
                        pendingUnload = true;
                    break;
                case HostAction::Kind::tempo:
                    timeline.setTempo (ppq, step.value);
                    break;
                case HostAction::Kind::meterJump:
                {
                    const auto bar = timeline.barAtPpq (ppq);
                    const auto nextBar = bar.startPpq + bar.meter.quartersPerBar();
                    timeline.setMeter (nextBar, { step.numerator, step.denominator });
                    playHead.moveTo (nextBar);
                    ++segment;
                    break;
                }
                case HostAction::Kind::loopJump:
                {
                    const auto bar = timeline.barAtPpq (ppq);
                    playHead.moveTo (timeline.ppqOfBar (std::max (0.0, bar.index - step.value)));
                    ++segment;
                    break;
                }
                case HostAction::Kind::blockSize:
                    blockSize = static_cast<int> (step.value);
                    chain.prepare (blockSize);
                    reportedLatency.reset();
                    break;
                case HostAction::Kind::unplug:
                    chain.unplug();
                    break;
                case HostAction::Kind::plugIn:
                    chain.plugIn();
                    ++segment;
                    break;
                case HostAction::Kind::claimAgain:
                    chain.claimAgain();
                    ++claims;
                    ++segment;
                    claimedSegments.push_back (segment);
                    break;
            }
        }

    public:
        bool pendingUnload = false;
        int claims = 0;
        std::vector<int> claimedSegments;   // the segments a claim again began

    private:
        const Song& song;
        VirtualChain& chain;
        ListeningSetup listening;
        ScriptedPlayHead playHead;
        int blockSize;
        std::int64_t next = 0;
        std::size_t action = 0;
        double dueMs = 0.0;
        double lastDelivery = 0.0;
        double dropoutUntil = -1.0;
        int segment = 0;
        std::optional<int> reportedLatency;   // since the last prepare call
    };

    /** Finds each unit tick among the host's, in order; returns the host index of each (or -1). */
    std::vector<std::ptrdiff_t> match (const std::vector<HostTick>& host, const std::vector<UnitTick>& unit)
    {
        std::vector<std::ptrdiff_t> found (unit.size(), -1);
        std::size_t cursor = 0;
        double offset = 0.0;

        for (std::size_t u = 0; u < unit.size(); ++u)
        {
            std::ptrdiff_t best = -1;
            double bestError = matchToleranceMs;
            for (auto h = cursor; h < host.size() && host[h].heardMs < unit[u].ms - offset + matchToleranceMs; ++h)
            {
                const auto error = std::abs (unit[u].ms - host[h].heardMs - offset);
                if (host[h].intoBar == unit[u].intoBar && error < bestError)
                {
                    best = static_cast<std::ptrdiff_t> (h);
                    bestError = error;
                    if (h == cursor)
                        break;   // the next tick in order, where it belongs
                }
            }
            if (best < 0)
                continue;
            found[u] = best;
            cursor = static_cast<std::size_t> (best) + 1;
            offset = unit[u].ms - host[(std::size_t) best].heardMs;
        }
        return found;
    }

    /** The unit's time of each host tick it heard; NaN for those it did not. */
    using HeardAt = std::vector<double>;

    /** Bus frames of the packets a re-alignment filled, first and last. */
    using PacketSpan = std::pair<std::uint32_t, std::uint32_t>;

    void notePacket (std::vector<PacketSpan>& spans, std::uint32_t frame)
    {
        if (! spans.empty() && frame <= spans.back().second + 1)
            spans.back().second = std::max (spans.back().second, frame);
        else
            spans.emplace_back (frame, frame);
    }

    /** Where each re-alignment left the ticks against where they were before it. Its ticks are those
        the unit heard from its first packet, sent as silence, to the end of the one after its last,
        which made up the rest. */
    std::vector<Realignment> realignmentsOf (const std::vector<PacketSpan>& spans, const std::vector<HostTick>& host,
                                             const HeardAt& heardAt)
    {
        std::vector<std::size_t> heard;   // host ticks the unit heard, in the order it heard them
        for (std::size_t h = 0; h < host.size(); ++h)
            if (! std::isnan (heardAt[h]))
                heard.push_back (h);

        const auto offsetMs = [&] (std::size_t h) { return heardAt[h] - host[h].heardMs; };
        const auto firstAtOrAfter = [&] (double ms)
        {
            return std::lower_bound (heard.begin(), heard.end(), ms, [&] (std::size_t h, double v) { return heardAt[h] < v; });
        };
        std::vector<Realignment> realignments;
        for (const auto& [first, last] : spans)
        {
            const auto fromMs = static_cast<double> (first - DeviceSide::firstFrame);
            const auto toMs = static_cast<double> (last - DeviceSide::firstFrame) + 2.0;
            const auto delayed = firstAtOrAfter (fromMs);
            const auto settled = firstAtOrAfter (toMs);
            if (delayed == heard.begin() || delayed == heard.end() || settled == heard.end())
                continue;
            realignments.push_back ({ host[*delayed].dueMs, host[*settled].dueMs, offsetMs (*settled) - offsetMs (*std::prev (delayed)) });
        }
        return realignments;
    }

    bool within (const std::vector<Disturbance>& disturbances, double ms, double span)
    {
        return std::any_of (disturbances.begin(), disturbances.end(),
                            [&] (const Disturbance& d) { return ms >= d.dueMs && ms < d.dueMs + span; });
    }

    /** Per segment, the first and last host tick the unit heard (-1 for none). */
    using HeardSpans = std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>>;

    HeardSpans heardSpans (const std::vector<HostTick>& host, const HeardAt& heardAt)
    {
        HeardSpans spans;
        for (std::size_t h = 0; h < host.size(); ++h)
        {
            const auto segment = static_cast<std::size_t> (host[h].segment);
            if (spans.size() <= segment)
                spans.resize (segment + 1, { -1, -1 });
            if (! std::isnan (heardAt[h]))
            {
                auto& span = spans[segment];
                span.first = span.first < 0 ? static_cast<std::ptrdiff_t> (h) : span.first;
                span.second = static_cast<std::ptrdiff_t> (h);
            }
        }
        return spans;
    }

    /** When the unit heard the first tick of each segment a claim again began. */
    std::map<int, double> claimArrivals (const std::vector<int>& claimedSegments, const HeardSpans& spans, const HeardAt& heardAt)
    {
        std::map<int, double> arrivals;
        for (const auto segment : claimedSegments)
            if ((std::size_t) segment < spans.size() && spans[(std::size_t) segment].first >= 0)
                arrivals.emplace (segment, heardAt[(std::size_t) spans[(std::size_t) segment].first]);
        return arrivals;
    }

    void classifyMissing (const std::vector<HostTick>& host, const HeardAt& heardAt, const HeardSpans& heardSpan,
                          const std::map<int, double>& claimArrivalMs, const std::vector<Disturbance>& disturbances,
                          SongFigures& figures)
    {
        // A stream claimed again starts with its first frames as it does at every start, while the
        // host plays on: what the host wrote for a time before those frames cannot come in place.
        const auto beforeNewStream = [&] (const HostTick& tick)
        {
            const auto arrival = claimArrivalMs.find (tick.segment);
            return arrival != claimArrivalMs.end() && tick.heardMs < arrival->second;
        };

        for (std::size_t h = 0; h < host.size(); ++h)
        {
            if (! std::isnan (heardAt[h]))
                continue;
            const auto& span = heardSpan[(std::size_t) host[h].segment];
            const auto index = static_cast<std::ptrdiff_t> (h);
            if (host[h].optional)
                ++figures.notPlayed;
            else if (span.first < 0 || index < span.first)
                ++figures.heldBack;
            else if (index > span.second)
                ++figures.cut;
            else if (beforeNewStream (host[h]))
                ++figures.handOver;
            else if (within (disturbances, host[h].dueMs, disturbedMs))
                ++figures.droppedAfterLate;
            else
                ++figures.lost;
        }
    }

}

SongFigures runSong (const Song& song, units::UnitConfig unitConfig, ListeningSetup listening)
{
    SongFigures figures;
    VirtualChain chain (song.sampleRate, song.blockSize, std::move (unitConfig));
    HostSide host (song, chain, listening);

    const auto slotsPerMs = unitSlotsPerMs (song.sampleRate);
    std::vector<double> searchStartsMs;
    std::vector<PacketSpan> realigningPackets;
    DeviceSide::Tracking was;
    int claimsSeen = 0;
    std::optional<double> claimedMs;
    auto lateFrame = song.lateFrames.begin();

    while (! host.done())
    {
        const auto nowMs = static_cast<double> (chain.frame());
        auto serviceMs = nowMs + 1.0;
        if (lateFrame != song.lateFrames.end() && lateFrame->first == chain.frame())
            serviceMs += (lateFrame++)->second;
        host.runBlocksBefore (serviceMs);
        if (host.pendingUnload && chain.pluginLoaded())
            chain.unloadPlugin();
        if (host.claims != claimsSeen)
        {
            claimsSeen = host.claims;
            claimedMs = nowMs;
            figures.claimLockMs.reset();
        }
        chain.advanceFrame();

        const auto now = chain.tracking();
        if (! now.resyncing && ! figures.lockMs)
            figures.lockMs = nowMs + 1.0;
        if (claimedMs && ! now.resyncing && ! figures.claimLockMs)
            figures.claimLockMs = nowMs + 1.0 - *claimedMs;
        if (figures.lockMs && ((now.resyncing && ! was.resyncing) || (now.searching && ! was.searching)))
            searchStartsMs.push_back (nowMs + 1.0);
        if (now.realigning)
            notePacket (realigningPackets, now.packetFrame);
        was = now;
    }
    for (int i = 0; i < drainFrames; ++i)
        chain.advanceFrame();

    std::vector<UnitTick> unit;
    for (const auto* sink : chain.sinks())
    {
        addUnitTicks (*sink, DeviceSide::firstFrame, slotsPerMs, unit);
        figures.malformedWords += sink->malformedWords();
        const auto malformed = sink->lastMalformed();
        figures.lastMalformed.insert (figures.lastMalformed.end(), malformed.begin(), malformed.end());
        figures.unitRunningAtEnd = sink->followed().running;
    }
    figures.hostTicks = host.ticks.size();
    figures.unitTicks = unit.size();
    figures.lateBlocks = host.disturbances.size();
    figures.frames = chain.frame();
    figures.latencyChanges = host.latencyChanges;
    if (! unit.empty() && host.firstPlayMs)
        figures.firstTickMs = unit.front().ms - *host.firstPlayMs;

    const auto found = match (host.ticks, unit);
    HeardAt heardAt (host.ticks.size(), std::nan (""));
    for (std::size_t u = 0; u < unit.size(); ++u)
    {
        if (found[u] < 0)
        {
            ++figures.unmatched;
            continue;
        }
        const auto& tick = host.ticks[(std::size_t) found[u]];
        heardAt[(std::size_t) found[u]] = unit[u].ms;
        figures.timeline.emplace_back (tick.dueMs, unit[u].ms - tick.heardMs);
        if (! within (host.disturbances, tick.dueMs, 5000.0))
        {
            figures.offsetsMs.push_back (unit[u].ms - tick.heardMs);
            figures.pathMs.push_back (unit[u].ms - tick.dueMs);
        }
    }
    const auto spans = heardSpans (host.ticks, heardAt);
    const auto arrivals = claimArrivals (host.claimedSegments, spans, heardAt);
    if (claimedMs && ! host.claimedSegments.empty() && arrivals.count (host.claimedSegments.back()) != 0)
        figures.claimFirstTickMs = arrivals.at (host.claimedSegments.back()) - *claimedMs;
    classifyMissing (host.ticks, heardAt, spans, arrivals, host.disturbances, figures);
    figures.searchStartsMs = std::move (searchStartsMs);
    figures.realignments = realignmentsOf (realigningPackets, host.ticks, heardAt);
    figures.wordStepMs = wordStepMs (slotsPerMs);

    auto fault = [&] (bool bad, const std::string& text) { if (bad) figures.faults.push_back (text); };
    fault (figures.lost > 0, std::to_string (figures.lost) + " ticks lost away from late blocks");
    fault (figures.unmatched > 0, std::to_string (figures.unmatched) + " unit ticks at no host tick's place or out of order");
    fault (figures.unitRunningAtEnd, "the unit still runs after the host stopped");
    return figures;
}

Recovery recoveryAfter (const SongFigures& quiet, const SongFigures& disturbed, double lateDueMs, double latenessMs)
{
    std::map<double, double> place;   // the quiet song's offset of each tick, by its due time
    for (const auto& [due, offset] : quiet.timeline)
        place.emplace (due, offset);

    // The quiet song's own re-alignments after the block was due. While one makes up its silence,
    // its ticks have no place; after it, where they would be without what it kept counts as well.
    std::vector<Realignment> own;
    std::copy_if (quiet.realignments.begin(), quiet.realignments.end(), std::back_inserter (own),
                  [lateDueMs] (const Realignment& r) { return r.fromDueMs >= lateDueMs; });
    const auto unplaced = [&own] (double due)
    {
        return std::any_of (own.begin(), own.end(), [due] (const Realignment& r) { return due >= r.fromDueMs && due < r.settledDueMs; });
    };
    const auto keptMs = [&own] (double due)
    {
        double kept = 0.0;
        for (const auto& r : own)
            kept += r.settledDueMs <= due ? r.shiftMs : 0.0;
        return kept;
    };

    std::vector<std::pair<double, double>> distances;   // due, distance from the tick's place
    for (const auto& [due, offset] : disturbed.timeline)
        if (const auto quietTick = place.find (due);
            due >= lateDueMs && due < lateDueMs + recoveryWindowMs && quietTick != place.end() && ! unplaced (due))
            distances.emplace_back (due, std::min (std::abs (offset - quietTick->second),
                                                   std::abs (offset - (quietTick->second - keptMs (due)))));

    // Back at the first tick from which the ticks stay within a slot (one word) of their place for
    // a while.
    Recovery recovery;
    recovery.latenessMs = latenessMs;
    const auto inPlace = [&] (const std::pair<double, double>& tick) { return tick.second <= disturbed.wordStepMs * 1.0001; };
    for (std::size_t i = 0; i < distances.size() && ! recovery.backWithinMs; ++i)
    {
        std::size_t j = i;
        while (j < distances.size() && distances[j].first < distances[i].first + settleMs && inPlace (distances[j]))
            ++j;
        if (j < distances.size() && distances[j].first >= distances[i].first + settleMs)
            recovery.backWithinMs = i == 0 ? 0.0 : distances[i].first - lateDueMs;
        else
            recovery.shiftMs = std::max (recovery.shiftMs, distances[i].second);
    }

    auto searchesAfter = [lateDueMs] (const SongFigures& figures)
    {
        return static_cast<int> (std::count_if (figures.searchStartsMs.begin(), figures.searchStartsMs.end(),
                                                [lateDueMs] (double ms) { return ms >= lateDueMs; }));
    };
    recovery.searches = searchesAfter (disturbed) - searchesAfter (quiet);
    return recovery;
}

std::string replayCommand (const SongRequest& request)
{
    std::ostringstream command;
    command << "build/tests/chain/qtavo_chain_simulation --seed " << request.seed << " --seconds " << request.seconds;
    if (request.sampleRate > 0.0)
        command << " --rate " << request.sampleRate;
    if (request.blockSize > 0)
        command << " --block " << request.blockSize;
    if (! request.eventful)
        command << " --plain";
    if (request.sizing == BlockSizing::drawnEveryBlock)
        command << " --block-sizes drawn";
    if (request.sizing == BlockSizing::splitAtLoopEnds)
        command << " --block-sizes loop-split";
    if (request.lateness.lateBlockChance == 0.0 && request.lateness.holdUpsPerSecond == 0.0)
        command << " --steady";
    return command.str();
}

} // namespace chain
