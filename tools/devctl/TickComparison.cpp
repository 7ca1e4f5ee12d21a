#include "TickComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace
{
    /** A song position that moves back by up to this many ticks is one the stream has already
        played: it holds back instead of repeating them. */
    constexpr std::size_t maxTicksAlreadyPlayed = 15;

    /** What a stop or a jump may cut besides the last two blocks: the plug-in writes its words at
        least 240 slots (5 ms) ahead of the unit's play-out, more with a device latency to cover. */
    constexpr double delayLineMs = 10.0;

    /** How long after a block the host processed late the stream may take to recover: the
        driver re-aligns at once, or searches its latency again (seen here: up to several
        seconds). */
    constexpr double recoveryMs = 5000.0;

    /** What a plug-in may hold back from one block to the next: the ticks of up to two blocks
        before a late one wait for it. */
    constexpr double heldBackMs = 50.0;

    /** The unit's stream runs at 44.1 slots per millisecond for the 44.1 kHz family, else 48. */
    double unitSlotsPerMs (double sampleRate)
    {
        return std::fmod (sampleRate, 44100.0) == 0.0 ? 44.1 : 48.0;
    }
}

std::optional<HostTickRecord> HostTickRecord::parse (std::istream& input, std::string& error)
{
    HostTickRecord record;
    std::string line;

    for (int number = 1; std::getline (input, line); ++number)
    {
        std::istringstream words (line);
        std::string keyword;
        if (! (words >> keyword) || keyword.starts_with ("#"))
            continue;

        const auto fail = [&] (const std::string& why) {
            error = "line " + std::to_string (number) + ": " + why;
            return std::nullopt;
        };
        const auto finite = [] (double value) { return std::isfinite (value) && value >= 0.0; };
        std::string rest;

        if (keyword == "rate")
        {
            double rate = 0.0;
            if (! (words >> rate) || ! finite (rate) || rate <= 0.0)
                return fail ("a rate is a positive number of samples per second");
            if (record.sampleRate > 0.0 && rate != record.sampleRate)
                return fail ("the rate changed; ticks at two rates cannot be set against one unit's clock");
            record.sampleRate = rate;
        }
        else if (keyword == "pass")
        {
            record.passes.emplace_back().stretches.emplace_back();
        }
        else if (keyword == "late")
        {
            HostTickRecord::LateBlock block;
            if (! (words >> block.sample >> block.milliseconds) || ! finite (block.sample) || ! finite (block.milliseconds))
                return fail ("late needs a sample position and milliseconds");
            record.lateBlocks.push_back (block);
        }
        else if (keyword == "tick" || keyword == "jump" || keyword == "stop")
        {
            if (record.passes.empty() || record.passes.back().stretches.back().endSample.has_value())
                return fail (keyword + " outside a pass");

            auto& stretch = record.passes.back().stretches.back();
            double sample = 0.0;
            std::uint32_t intoBar = 0;
            if (! (words >> sample) || ! finite (sample))
                return fail (keyword + " needs a sample position");
            if (keyword == "tick" && ! (words >> intoBar))
                return fail ("tick needs its place in the bar");
            if (keyword == "tick")
                stretch.ticks.push_back ({ sample, intoBar });
            else if (! (words >> stretch.blockAtEnd) || stretch.blockAtEnd <= 0)
                return fail (keyword + " needs the block size");
            else
            {
                stretch.endSample = sample;
                if (keyword == "jump")
                    record.passes.back().stretches.emplace_back();
            }
        }
        else
        {
            return fail ("unknown keyword " + keyword);
        }

        if (words >> rest)
            return fail ("unexpected " + rest);
    }

    if (record.sampleRate <= 0.0)
    {
        error = "no rate";
        return std::nullopt;
    }

    return record;
}

TickComparison TickComparison::of (const HostTickRecord& host, const std::vector<devlink::TickHeard>& unit)
{
    struct Heard
    {
        double ms;
        std::uint32_t intoBar;
    };

    TickComparison result;
    std::map<std::uint32_t, std::vector<Heard>> unitPasses;
    for (const auto& tick : unit)
        unitPasses[tick.pass].push_back ({ tick.slot / unitSlotsPerMs (host.sampleRate), tick.intoBar });

    const auto lastUnitPass = unitPasses.empty() ? 0u : unitPasses.rbegin()->first;
    const auto hostPasses = host.passes.size();
    const auto hostMs = [&host] (const HostTickRecord::Tick& tick) { return tick.sample * 1000.0 / host.sampleRate; };

    struct Offset
    {
        double hostMs;
        double ms;
    };

    // Ticks of a stretch from index `from` on that the unit never got, with the offset the stream
    // ran at when the stretch ended; judged once the median is known.
    struct Missed
    {
        const HostTickRecord::Stretch* stretch;
        std::size_t from;
        double offsetMs;
    };

    std::vector<Offset> offsets;
    std::vector<Missed> misses;

    for (std::size_t index = 0; index < hostPasses; ++index)
    {
        const auto& stretches = host.passes[index].stretches;
        const auto distanceFromLast = hostPasses - 1 - index;
        static const std::vector<Heard> none;
        const auto found = distanceFromLast < lastUnitPass ? unitPasses.find (static_cast<std::uint32_t> (lastUnitPass - distanceFromLast))
                                                           : unitPasses.end();
        const auto& heard = found != unitPasses.end() ? found->second : none;

        std::size_t hostTicks = 0;
        for (const auto& stretch : stretches)
            hostTicks += stretch.ticks.size();
        result.expected += hostTicks;

        for (std::size_t i = 1; i < heard.size(); ++i)
            if (heard[i].ms <= heard[i - 1].ms)
                ++result.outOfOrder;

        std::size_t current = 0, next = 0;
        const auto& first = stretches.front().ticks;

        // A start held back while the stream settled: the unit's pass begins later in the song, at
        // the latest place that matches its first tick's and leaves no more ticks than it heard.
        if (! heard.empty() && ! first.empty() && heard.front().intoBar != first.front().intoBar)
        {
            const auto latest = std::min (first.size(), hostTicks > heard.size() ? hostTicks - heard.size() + 1 : 1);
            for (auto n = latest; n-- > 0;)
                if (first[n].intoBar == heard.front().intoBar)
                {
                    next = n;
                    break;
                }
            result.heldAtStart += next;
        }

        double offset = heard.empty() || next >= first.size() ? 0.0 : heard.front().ms - hostMs (first[next]);

        for (const auto& tick : heard)
        {
            // Past a jump: when this stretch is done, or the tick lies closer to one of the next
            // stretch's first ticks. Those before it the unit had already had before the jump.
            while (current + 1 < stretches.size())
            {
                const auto& ticks = stretches[current].ticks;
                const auto& after = stretches[current + 1].ticks;
                const auto distance = [&] (const HostTickRecord::Tick& hostTick) { return std::abs (tick.ms - offset - hostMs (hostTick)); };
                const auto candidates = std::min (after.size(), maxTicksAlreadyPlayed + 1);
                const auto closest = static_cast<std::size_t> (std::min_element (after.begin(), after.begin() + static_cast<std::ptrdiff_t> (candidates),
                                                                                 [&] (const auto& a, const auto& b) { return distance (a) < distance (b); })
                                                               - after.begin());

                if (next < ticks.size() && (candidates == 0 || distance (ticks[next]) <= distance (after[closest])))
                    break;

                misses.push_back ({ &stretches[current], next, offset });
                ++current;
                next = candidates == 0 ? 0 : closest;
                result.skippedAtJumps += next;
            }

            if (next >= stretches[current].ticks.size())
            {
                ++result.extra;
                continue;
            }

            const auto& played = stretches[current].ticks[next++];
            offset = tick.ms - hostMs (played);
            offsets.push_back ({ hostMs (played), offset });
            ++result.received;
        }

        for (; current < stretches.size(); ++current, next = 0)
            misses.push_back ({ &stretches[current], next, offset });
    }

    // The host's time after late blocks, merged into spans in order. The ones between are
    // judged each against its own median: a re-search may settle the stream at another latency.
    std::vector<std::pair<double, double>> recovering;
    for (const auto& block : host.lateBlocks)
    {
        const auto startMs = block.sample * 1000.0 / host.sampleRate;
        recovering.emplace_back (startMs - heldBackMs, startMs + block.milliseconds + recoveryMs);
        result.worstLateMs = std::max (result.worstLateMs, block.milliseconds);
    }
    result.lateBlocks = recovering.size();
    std::sort (recovering.begin(), recovering.end());
    std::vector<std::pair<double, double>> spans;
    for (const auto& span : recovering)
        if (spans.empty() || span.first > spans.back().second)
            spans.push_back (span);
        else
            spans.back().second = std::max (spans.back().second, span.second);

    // Which stretch of steady time an instant of the host's lies in (after how many spans), or
    // nothing inside a span.
    const auto steadyStretchAt = [&spans] (double ms) -> std::optional<std::size_t>
    {
        const auto after = std::upper_bound (spans.begin(), spans.end(), std::make_pair (ms, std::numeric_limits<double>::max()));
        if (after != spans.begin() && ms < std::prev (after)->second)
            return std::nullopt;
        return static_cast<std::size_t> (after - spans.begin());
    };

    const auto medianOf = [] (std::vector<double> values)
    {
        auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    };

    std::vector<std::vector<double>> steady (spans.size() + 1);
    std::vector<double> judged, every;
    for (const auto& each : offsets)
    {
        every.push_back (each.ms);
        if (const auto stretch = steadyStretchAt (each.hostMs))
        {
            steady[*stretch].push_back (each.ms);
            judged.push_back (each.ms);
        }
    }
    result.afterLateBlocks = every.size() - judged.size();

    // With every offset after a late block the median is still wanted, for what stops cut.
    if (! every.empty())
        result.medianOffsetMs = medianOf (judged.empty() ? every : judged);

    std::vector<double> medians (steady.size(), result.medianOffsetMs);
    if (! judged.empty())
    {
        std::vector<double> distances;
        for (std::size_t i = 0; i < steady.size(); ++i)
        {
            if (! steady[i].empty())
                medians[i] = medianOf (steady[i]);
            for (const auto offset : steady[i])
                distances.push_back (std::abs (offset - medians[i]));
        }

        auto percentile = distances.begin() + static_cast<std::ptrdiff_t> (distances.size() * 99 / 100);
        std::nth_element (distances.begin(), percentile, distances.end());
        result.offsetMs99 = *percentile;
        result.worstOffsetMs = *std::max_element (percentile, distances.end());
    }

    for (const auto& [stretch, from, offsetMs] : misses)
    {
        const auto endSample = stretch->endSample.value_or (0.0);
        const auto steadyStretch = steadyStretchAt (endSample * 1000.0 / host.sampleRate);
        const auto runningLateMs = std::max (0.0, offsetMs - (steadyStretch ? medians[*steadyStretch] : result.medianOffsetMs));
        const auto cutFrom = endSample - 2.0 * stretch->blockAtEnd - (delayLineMs + runningLateMs) * host.sampleRate / 1000.0;
        for (auto i = from; i < stretch->ticks.size(); ++i)
            ++(stretch->endSample.has_value() && stretch->ticks[i].sample >= cutFrom ? result.cutAtStops : result.lost);
    }

    return result;
}
