#include "TickRecorder.h"

#include <cmath>
#include <iomanip>

namespace
{
    constexpr double ticksPerQuarter = 768.0;

    /** Ticks at this close to a boundary belong to the stretch that starts there. */
    constexpr double ppqTolerance = 1.0e-9;

    double firstTickAtOrAfter (double ppq)
    {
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

void TickRecorder::played (const Timeline& timeline, std::int64_t songStart, std::int64_t songEnd, std::int64_t audioStart)
{
    const auto end = firstTickAtOrAfter (timeline.ppqAtTime (static_cast<double> (songEnd) / sampleRate));

    for (auto tick = firstTickAtOrAfter (timeline.ppqAtTime (static_cast<double> (songStart) / sampleRate)); tick < end; ++tick)
    {
        const auto ppq = tick / ticksPerQuarter;
        const auto songSample = timeline.timeAtPpq (ppq) * sampleRate;
        const auto intoBar = std::llround ((ppq - timeline.barAtPpq (ppq).startPpq) * ticksPerQuarter);
        file << "tick " << static_cast<double> (audioStart) + songSample - static_cast<double> (songStart) << ' ' << intoBar << '\n';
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
