/*
 * Writes a text record of what the host played, one line per event, timed in samples of the
 * caller's audio clock. A stretch of blocks becomes ticks by rounding both its ends up to whole
 * ticks. The rate has to be given through prepared before played, which turns seconds into samples
 * with it.
 */
#include "TickRecorder.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

namespace
{
    constexpr double ticksPerQuarter = 768.0;

    /** Ticks at this close to a boundary belong to the stretch that starts there, at its start. */
    constexpr double ppqTolerance = 1.0e-9;

    /** Up to here a double holds every whole number of ticks, so one tick leads to the next. */
    constexpr double lastTellableTick = 0x1p53;

    double firstTickAtOrAfter (double ppq)
    {
        // The tolerance is taken off in ticks: 1.0000000005 ticks gives tick 1, not 2.
        return std::ceil (ppq * ticksPerQuarter - ppqTolerance);
    }
}

TickRecorder::TickRecorder (const std::string& path) : file (path)
{
    file << std::fixed << std::setprecision (3);
}

void TickRecorder::prepared (double rate)
{
    if (rate != sampleRate)
        file << "rate " << std::defaultfloat << std::setprecision (12) << rate << std::fixed << std::setprecision (3) << '\n';
    sampleRate = rate;
}

void TickRecorder::started()
{
    file << "pass\n";
}

void TickRecorder::played (const Timeline& timeline, double fromPpq, double toPpq, std::int64_t audioStart)
{
    // Written as a negated "less than" so that NaN returns here too. Further out, adding 1 could
    // leave the tick unchanged and the loop below would not end.
    if (! (std::abs (fromPpq) < lastTellableTick / ticksPerQuarter && std::abs (toPpq) < lastTellableTick / ticksPerQuarter))
        return;

    const auto end = firstTickAtOrAfter (toPpq);

    // The end is left out, so stretches that meet neither repeat nor skip a tick.
    for (auto tick = firstTickAtOrAfter (fromPpq); tick < end; ++tick)
    {
        const auto ppq = tick / ticksPerQuarter;
        // A tick let in by the tolerance may lie just before fromPpq, hence the max.
        const auto seconds = std::max (0.0, timeline.secondsOfQuarters (fromPpq, ppq - fromPpq));
        const auto intoBar = std::llround ((ppq - timeline.barAtPpq (ppq).startPpq) * ticksPerQuarter);
        // At 120 bpm and 48000 Hz a tick lasts 31.25 samples: with audioStart 1000 at ppq 0, tick
        // 1 is written as 1031.250.
        file << "tick " << static_cast<double> (audioStart) + seconds * sampleRate << ' ' << intoBar << '\n';
    }
}

void TickRecorder::stopped (std::int64_t audioSample, int blockSize)
{
    file << "stop " << audioSample << ' ' << blockSize << '\n';
}

void TickRecorder::jumped (std::int64_t audioSample, int blockSize)
{
    file << "jump " << audioSample << ' ' << blockSize << '\n';
}

void TickRecorder::late (std::int64_t audioSample, double milliseconds)
{
    file << "late " << audioSample << ' ' << milliseconds << '\n';
}

void TickRecorder::paced (std::int64_t audioSample, std::optional<double> dueMs)
{
    file << "clock " << audioSample << ' ';
    if (dueMs)
        file << *dueMs << '\n';
    else
        file << "off\n";
}

void TickRecorder::latency (int reportedSamples, int outputSamples)
{
    // Empty until the first call, so that one writes its line whatever the values.
    if (latencyWritten == std::make_pair (reportedSamples, outputSamples))
        return;
    latencyWritten = { reportedSamples, outputSamples };
    file << "latency " << reportedSamples << ' ' << outputSamples << '\n';
}

void TickRecorder::busClock (std::uint32_t frame, double ms)
{
    file << "bus " << frame << ' ' << ms << '\n';
}
