#include "PluginAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "SyncWord.h"

namespace
{
    /** The device must see a word at least this often while it plays. */
    constexpr int maxEmptyRun = 115;

    /** Inside the start delay one filler every this many slots is enough. */
    constexpr int startDelayFillerSpacing = 4400;

    /** Reason's positions jitter by up to this much; closer predictions replace them. */
    constexpr double reasonSmoothingTolerancePpq = 6.510416766666666e-05;

    /** The bits that tell a tempo's two words apart. */
    constexpr std::uint16_t tempoWordMask = 0xF800;

    /** Ticks the stream may lie behind or ahead of the host and be lined up, not treated as a jump. */
    constexpr int realignTolerance = 15;

    double samplesBetween (std::int64_t later, std::int64_t earlier) noexcept
    {
        return static_cast<double> (static_cast<std::int64_t> (static_cast<std::uint64_t> (later)
                                                               - static_cast<std::uint64_t> (earlier)));
    }
}

void PluginAudioProcessor::writePlayingBlock (BlockContext& block)
{
    const auto n = block.slots;
    const auto beatsPerBar = block.beatsPerBar;

    lastBarStartPpq = block.barStartPpq;

    const auto slotsPerQuarter = (sampleRate / rateMultiple) * 60.0 / block.bpm;
    const auto tickLength = slotsPerQuarter / SyncWord::ticksPerQuarter;

    auto ppq = block.ppq;
    auto barStart = block.barStartPpq;

    if (hostType == HostType::Reason)
    {
        // Reason's positions wander around the true timeline; while the block follows on from the
        // last one with the same tempo and meter, predict the position from the sample count.
        const auto smoothing = block.positionContinuous && lastSentTempo == block.bpm
                            && block.numerator == lastSentTimeSignature.numerator
                            && block.denominator == lastSentTimeSignature.denominator;
        const auto predicted = samplesBetween (block.timeInSamples, smoothRefSample) * block.bpm / (sampleRate * 60.0)
                             + smoothRefPpq;

        if (smoothing && predicted >= 0.0 && ppq >= 0.0 && ppq >= barStart && ppq < barStart + beatsPerBar
            && std::abs (predicted - ppq) <= reasonSmoothingTolerancePpq)
        {
            ppq = predicted;

            if (barStart > predicted)
                barStart -= beatsPerBar;

            if (predicted >= barStart + beatsPerBar)
                barStart += beatsPerBar;
        }
        else
        {
            smoothRefSample = block.timeInSamples;
            smoothRefPpq = ppq;
        }
    }

    if (! transportPlaying.load())
        startFraction = ringWriteAheadFraction;

    const auto workingPpq = ppq - startFraction / slotsPerQuarter;

    auto position = songPosition;
    const auto nextTickPpq = position.setFromPpq (workingPpq, barStart, beatsPerBar);

    auto w = syncRingWriteIndex;

    if (! transportPlaying.load())
    {
        transportPlaying = true;
        syncRingReadIndex = 0;
        syncRingWriteIndex = w = ringWriteAhead;

        // The delay and this block start empty; every later slot is cleared by the block that
        // writes it, before anything reads it. Clearing only these keeps a host that starts and
        // stops at every block from costing a pass over the whole ring each time.
        std::fill_n (syncRing.get(), std::min (w + n, SyncRing::size), SyncWord::empty);

        const auto model = connectedDeviceModel.load();
        const auto autoplay = forceAutoplay.load() && (model == DeviceModel::metraxa || model == DeviceModel::ostroII);
        ringAt (0) = autoplay ? SyncWord::startAutoplay : SyncWord::start;

        position.setBar (0);
        songPosition = position;
        songPosition.writeWords (syncRing.get(), 1);
        lastSentTempo = 0.0;
        lastSentTimeSignature.numerator = 0;
        emptyRunCarry = 0;

        for (int slot = startDelayFillerSpacing; slot < w; slot += startDelayFillerSpacing)
            ringAt (slot) = SyncWord::filler;
    }
    else
    {
        SyncRing::clear (syncRing.get(), w, n);
    }

    auto offset = (nextTickPpq - workingPpq) * slotsPerQuarter;
    auto tick = makeTickWord (offset);

    // Line the host's position up with the ticks already sent.
    const auto distance = songPosition.tickDistance (position, beatsPerBar);

    if (distance >= 1 && distance <= realignTolerance)
    {
        // Behind: the missed ticks go out at once, with phase 0, in the first slots.
        const auto caughtUp = std::clamp (n - 4, 0, distance);

        for (int i = 0; i < caughtUp; ++i)
            ringAt (w + i) = SyncWord::tick;

        if (tick.slot < caughtUp)
            tick = { caughtUp, SyncWord::tick };
    }
    else if (distance >= -aheadLimit (block) && distance <= -1)
    {
        // Ahead: the ticks already sent are not sent again.
        for (int i = 0; i < -distance; ++i)
        {
            offset += tickLength;
            position.advanceTick (beatsPerBar);
        }

        tick = makeTickWord (offset);
    }
    else if (distance != 0)
    {
        // The position jumped: a new bar count unless the samples ran on, and room for the
        // song position before the first tick.
        if (! block.nearExpected)
            position.setBar (0);

        if (tick.slot < 3)
            tick = { 3, SyncWord::tick };
    }

    songPosition = position;

    for (int k = 0; k < n; ++k)
    {
        if (ringAt (w + k) != SyncWord::empty)
            continue;

        if (k + 2 < n && k + 2 < tick.slot)
            songPosition.writeWords (syncRing.get(), w + k);

        break;
    }

    auto last = -emptyRunCarry;
    auto run = 0;

    while (tick.slot < n)
    {
        run = tick.slot - last;

        while (run > maxEmptyRun)
        {
            if (! placeFiller (last, run, tick.slot))
            {
                last = tick.slot;
                run = 0;
            }
        }

        const auto slot = tick.slot;
        ringAt (w + slot) = tick.word;
        songPosition.advanceTick (beatsPerBar);

        last = static_cast<int> (offset);
        offset += tickLength;
        tick = makeTickWord (offset);

        // The position of the next tick follows the tick where it fits before the next one. Above
        // about 250 bpm the ticks after a catch-up fall due before the caught-up ones have left: a
        // tick due at or before the one ahead of it goes out right after it, with phase 0, so that
        // every tick arrives, in order.
        if (tick.slot > slot + 3)
        {
            if (slot + 3 < n)
                songPosition.writeWords (syncRing.get(), w + slot + 1);
        }
        else if (tick.slot <= slot)
        {
            tick = { slot + 1, SyncWord::tick };
        }
    }

    run = n - last;

    while (run > maxEmptyRun)
        if (! placeFiller (last, run, n))
            run = maxEmptyRun;

    emptyRunCarry = run;
}

bool PluginAudioProcessor::placeFiller (int& last, int& run, int limit)
{
    const auto w = syncRingWriteIndex;
    auto found = -1;

    for (int f = last + maxEmptyRun; f >= 0 && found < 0; --f)
        if (ringAt (w + f) == SyncWord::empty)
            found = f;

    for (int f = std::max (last + maxEmptyRun + 1, 0); f < limit && found < 0; ++f)
        if (ringAt (w + f) == SyncWord::empty)
            found = f;

    if (found < 0 || found >= limit)
        return false;

    ringAt (w + found) = SyncWord::filler;
    last = found;
    run = limit - found;
    return true;
}

int PluginAudioProcessor::restOfGroupAt (int index) noexcept
{
    const auto first = ringAt (index);
    const auto kind = first & SYNC_WORD_KIND_MASK;

    if (kind == SyncWord::songPositionMid)
        return (ringAt (index + 1) & SYNC_WORD_KIND_MASK) == SyncWord::songPositionLow ? 2 : 1;

    return kind == SyncWord::songPositionLow || (first & tempoWordMask) == SyncWord::tempoFraction ? 1 : 0;
}

void PluginAudioProcessor::writeStoppedBlock (int slots)
{
    // A pass that ends drops the words still in the delay. Where their first word is the rest of a
    // group that went out in part (a song position or a tempo the delay's end cuts), the rest goes
    // out ahead of the stop word: the unit drops a group cut short, and counts it as malformed.
    std::array<std::uint16_t, 2> rest {};
    const auto restLength = transportPlaying.load() ? restOfGroupAt (syncRingReadIndex) : 0;
    const auto restSent = restLength < slots ? restLength : 0;

    for (int i = 0; i < restSent; ++i)
        rest[(size_t) i] = ringAt (syncRingReadIndex + i);

    SyncRing::clear (syncRing.get(), 0, slots);
    syncRingReadIndex = syncRingWriteIndex = 0;

    // A block without a slot has no room for the stop word: the pass ends with the next one.
    if (slots > 0 && transportPlaying.exchange (false))
    {
        std::copy_n (rest.begin(), restSent, syncRing.get());
        ringAt (restSent) = SyncWord::stop;
        lastSentTempo = 0.0;
        lastSentTimeSignature.numerator = 0;
        lastBarStartPpq = 0.0;
    }
}

void PluginAudioProcessor::writeTempoWords (const BlockContext& block)
{
    if (block.bpm == lastSentTempo)
        return;

    const auto w = syncRingWriteIndex;

    for (int offset = 0; offset + 1 < block.slots; offset += 2)
    {
        if (ringAt (w + offset) != SyncWord::empty || ringAt (w + offset + 1) != SyncWord::empty)
            continue;

        if (block.bpm >= 0.0 && block.bpm <= SyncWord::maxEncodableTempo)
            ::writeTempoWords (syncRing.get(), w + offset, block.bpm);

        lastSentTempo = block.bpm;

        if (block.tempoInRange)
        {
            if (hostIsCubase)
            {
                // Cubase shows the tempo rounded to hundredths: 119.996 reads as 120.
                const auto v = static_cast<std::int64_t> (std::nearbyint (block.bpm * 2048.0));
                const auto hundredths = ((v % 2048) * 100 + 1024) / 2048;
                displayTempo = static_cast<int> (v / 2048 + (hundredths >= 100 ? 1 : 0));
            }
            else
            {
                displayTempo = static_cast<int> (std::floor (block.bpm));
            }
        }

        return;
    }
}

void PluginAudioProcessor::writeTimeSignatureWord (const BlockContext& block)
{
    if (block.numerator == lastSentTimeSignature.numerator && block.denominator == lastSentTimeSignature.denominator)
        return;

    const auto w = syncRingWriteIndex;

    for (int offset = 0; offset < block.slots; ++offset)
    {
        if (ringAt (w + offset) == SyncWord::empty)
        {
            ringAt (w + offset) = makeTimeSignatureWord (block.numerator, block.denominator);
            lastSentTimeSignature = { block.numerator, block.denominator };
            return;
        }
    }
}

int PluginAudioProcessor::aheadLimit (const BlockContext& block) const noexcept
{
    // The play head gives one tempo per block, so a block written at the tempo sent runs ahead
    // of a host that lowered its tempo inside it, by up to the ticks the slower tempo leaves out
    // of a block. While the samples run on, that is a slower host, not a jump: hold back.
    if (! block.nearExpected || lastSentTempo <= block.bpm)
        return realignTolerance;

    const auto slotsPerMinute = sampleRate / rateMultiple * 60.0;
    const auto overshoot = block.slots * SyncWord::ticksPerQuarter * (lastSentTempo - block.bpm) / slotsPerMinute;
    return realignTolerance + static_cast<int> (std::ceil (overshoot));
}
