#include "PluginAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SaturatingCast.h"

namespace
{
    /** The stream is never delayed by less than this many slots: the driver's own buffering. */
    constexpr std::int64_t minimumWriteAhead = 240;

    /** Latency of the path through the driver and the device, in base-rate slots. */
    constexpr std::int64_t baseLatencySlots = 466;

    /** Extra delay (in slots) by which the host's delay compensation must shift the stream,
        beyond the base latency, for the host's block size. */
    std::int64_t hostOffsetSlots (HostType hostType, int hostBlockSize, int rateMultiple, bool base44k) noexcept
    {
        if (hostType == HostType::AvidProTools || isCubaseFamily (hostType))
            return 512;

        const auto b = hostBlockSize / rateMultiple;

        if (b >= 1024) return base44k ? 1570 : 1536;
        if (b >= 512)  return base44k ? 525 : 480;
        if (b >= 256)  return 0;
        if (b >= 128)  return base44k ? -264 : -288;
        if (b >= 64)   return base44k ? -454 : -485;
        return base44k ? -485 : -533;
    }

    /** The remainder with the sign of the dividend. */
    std::int64_t mod (std::int64_t value, std::int64_t divisor) noexcept   { return value % divisor; }

    /** The next multiple of h at or above x. */
    std::int64_t roundUp (std::int64_t x, std::int64_t h) noexcept
    {
        return (x + h - 1) - mod (x + h - 1, h);
    }

    std::int64_t truncated (double value) noexcept
    {
        return std::isfinite (value) ? saturatingCast<std::int32_t> (value) : 0;
    }

    std::int32_t saturated (std::int64_t value) noexcept
    {
        return static_cast<std::int32_t> (std::clamp<std::int64_t> (value, std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max()));
    }
}

void PluginAudioProcessor::updateLatencyLocked()
{
    const juce::ScopedLock lock (getCallbackLock());
    updateLatency();
}

void PluginAudioProcessor::updateLatency()
{
    const std::int64_t mult = rateMultiple;
    const auto baseRate = sampleRate / static_cast<double> (mult);
    const auto storedAdjustment = latencyAdjustment.load();
    const auto adjustment = std::isfinite (storedAdjustment)
                                ? std::clamp (storedAdjustment, -maxLatencyAdjustmentSeconds, maxLatencyAdjustmentSeconds)
                                : 0.0;
    const auto later = std::max (adjustment, 0.0);
    const auto earlier = adjustment < 0.0 ? -adjustment : 0.0;

    auto writeAhead = minimumWriteAhead + truncated (baseRate * later);

    // Own latency m in host samples; a positive host offset goes into the stream's delay instead.
    const auto offset = hostOffsetSlots (hostType, hostBlockSize, rateMultiple, baseRate == 44100.0);
    std::int64_t own = 0;

    if (offset > 0)
    {
        writeAhead += offset;
        own = mult * baseLatencySlots + truncated (sampleRate * earlier);
    }
    else
    {
        own = mult * (baseLatencySlots - offset) + truncated (sampleRate * earlier);
    }

    // Delay beyond the minimum is traded against reported latency (not in the Cubase family,
    // whose delay compensation needs the full offset in the stream).
    if (! isCubaseFamily (hostType) && writeAhead > minimumWriteAhead)
    {
        const auto excess = (writeAhead - minimumWriteAhead) * mult;

        if (own > excess)
        {
            own -= excess;
            writeAhead = minimumWriteAhead;
        }
        else
        {
            writeAhead -= own / mult;
            own = 0;
        }
    }

    const auto guardHost = isLatencyGuardHost (hostType);

    if (guardHost)
    {
        const auto guard = truncated (latencyGuardMs.load() * sampleRate / 1000.0);

        if (own < guard)
        {
            writeAhead += (guard - own) / mult;
            own = guard;
        }
    }

    const auto deviceLatency = truncated (std::round (getDeviceLatency() * sampleRate / 10000.0));

    const auto delayed = writeAhead;
    const auto reaper = hostType == HostType::Reaper;
    const std::int64_t h = reaper ? std::max (1, maxBlockSize) : 1;
    const auto largestOwn = reaper ? pdcCoordinator->largestOwnLatency (this, own) : own;

    // The part of the device latency that the stream's extra delay does not already cover.
    const auto uncovered = deviceLatency - mult * ((delayed - minimumWriteAhead) + (largestOwn - own) / mult);
    auto reported = own;

    if (uncovered > 0)
        reported = roundUp (largestOwn, h) + roundUp (uncovered, h) - h + 1;

    auto sessionOwn = own;

    if (guardHost)
    {
        if (pdcCoordinator->holdsSlot (this, pdcSlot))
        {
            pdcCoordinator->publish (pdcSlot, saturated (own), saturated (reported));

            const auto largest = pdcCoordinator->largestLatencies();
            reported = largest.reported;
            sessionOwn = largest.own;
        }

        // In REAPER a maximum that moved since this computation began is picked up next tick.
        pdcGenerationSeen = pdcCoordinator->getGeneration() - ((reaper && sessionOwn != largestOwn) ? 1 : 0);
    }

    auto extra = reported - own;

    if (reaper)
        extra += mod (sessionOwn + h - 1, h) - mod (reported + h - 1, h) - mod (sessionOwn - own, mult);

    const auto shift = std::max ((minimumWriteAhead - delayed) * mult, extra - deviceLatency);
    ringWriteAheadFraction = 0.0;
    writeAhead = delayed + shift / mult;

    if (deviceLatency != 0)
    {
        const auto remainder = mod (shift, mult);

        if (remainder < 0)
            --writeAhead;

        ringWriteAheadFraction = static_cast<double> (mod (mult + remainder, mult)) / static_cast<double> (mult);
    }

    // The writer must never lap words that are still waiting to leave the ring.
    const auto largestBlockSlots = (static_cast<std::int64_t> (std::max (maxBlockSize, 0)) + mult - 1) / mult + 1;
    const auto largestWriteAhead = std::max<std::int64_t> (minimumWriteAhead, SyncRing::size - largestBlockSlots);
    ringWriteAhead = static_cast<int> (std::clamp (writeAhead, minimumWriteAhead, largestWriteAhead));

    setLatencySamples (saturated (reported));
}
