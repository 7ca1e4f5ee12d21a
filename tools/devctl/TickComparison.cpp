#include "TickComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

    using devlink::unitSlotsPerMs;

    /** The bus clock set last before the moment, or the first one set after it. */
    const devlink::BusClock* busClockAt (const std::vector<devlink::BusClock>& clocks, double ms)
    {
        const devlink::BusClock* chosen = clocks.empty() ? nullptr : &clocks.front();
        for (const auto& clock : clocks)
            if (clock.ms <= ms)
                chosen = &clock;
        return chosen;
    }
}

std::optional<HostTickRecord> HostTickRecord::parse (std::istream& input, std::string& error)
{
    HostTickRecord record;
    std::string line;
    double pacedFrom = 0.0;             // the sample of the last clock line
    auto pacedFromMs = std::numeric_limits<double>::quiet_NaN();   // and its due time; NaN while not paced
    double heardAfterSamples = 0.0;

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
        else if (keyword == "clock")
        {
            double sample = 0.0;
            std::string due;
            if (! (words >> sample >> due) || ! finite (sample))
                return fail ("clock needs a sample position and a time, or off");
            char* end = nullptr;
            const auto ms = std::strtod (due.c_str(), &end);
            pacedFrom = sample;
            if (due == "off")
                pacedFromMs = std::numeric_limits<double>::quiet_NaN();
            else if (*end == '\0' && finite (ms))
                pacedFromMs = ms;
            else
                return fail ("clock needs a time in ms, or off");
        }
        else if (keyword == "latency")
        {
            std::int64_t reported = 0, output = 0;
            if (! (words >> reported >> output) || reported < 0 || output < 0)
                return fail ("latency needs the reported and the output latency in samples");
            heardAfterSamples = static_cast<double> (reported + output);
        }
        else if (keyword == "bus")
        {
            devlink::BusClock clock;
            if (! (words >> clock.frame >> clock.ms) || ! finite (clock.ms))
                return fail ("bus needs a frame and a time in ms");
            record.busClocks.push_back (clock);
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
            {
                // Only a paced record has due times, and only after its rate.
                const auto msPerSample = record.sampleRate > 0.0 ? 1000.0 / record.sampleRate : std::nan ("");
                const auto dueMs = pacedFromMs + (sample - pacedFrom) * msPerSample;
                stretch.ticks.push_back ({ sample, intoBar, std::isnan (dueMs) ? std::nullopt : std::optional (dueMs),
                                           heardAfterSamples * msPerSample });
            }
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

TickComparison TickComparison::of (const HostTickRecord& host, const std::vector<devlink::TickHeard>& unit, double soundDelayMs)
{
    struct Heard
    {
        double ms;
        std::uint32_t intoBar;
        const devlink::TickHeard* tick;
    };

    TickComparison result;
    const auto slotsPerMs = unitSlotsPerMs (host.sampleRate);
    std::map<std::uint32_t, std::vector<Heard>> unitPasses;
    for (const auto& tick : unit)
        unitPasses[tick.pass].push_back ({ tick.slot / slotsPerMs, tick.intoBar, &tick });

    const auto lastUnitPass = unitPasses.empty() ? 0u : unitPasses.rbegin()->first;
    const auto hostPasses = host.passes.size();
    const auto hostMs = [&host] (const HostTickRecord::Tick& tick) { return tick.sample * 1000.0 / host.sampleRate; };

    struct Offset
    {
        double hostMs;
        double ms;
    };

    // On the monotonic clock: against the host's audio, and from the plug-in to the unit.
    struct OneClock
    {
        double hostMs;
        double againstAudioMs;
        double pathMs;
    };
    std::vector<OneClock> oneClock;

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

            if (const auto* clock = played.dueMs ? busClockAt (host.busClocks, *played.dueMs) : nullptr)
            {
                const auto unitMs = clock->msOf (*tick.tick, slotsPerMs, soundDelayMs);
                oneClock.push_back ({ hostMs (played), unitMs - *played.dueMs - played.heardAfterMs, unitMs - *played.dueMs });
            }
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

    const auto medianOf = [] (const std::vector<double>& values) { return OffsetSpread::of (values).median; };

    std::vector<double> againstAudio, path;
    for (const auto& each : oneClock)
        if (steadyStretchAt (each.hostMs))
        {
            againstAudio.push_back (each.againstAudioMs);
            path.push_back (each.pathMs);
        }
    result.againstAudio = OffsetSpread::of (againstAudio);
    result.path = OffsetSpread::of (path);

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
