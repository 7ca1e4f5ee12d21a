// qtavo_chain_simulation: the whole chain on one virtual clock, as the virtual-time tests run it.
//   --seed N [--seconds S] [--rate HZ] [--block SAMPLES] [--plain]   replays one song and prints its figures
//   --lock [--seeds N]        lock time over seeds for every block size and rate
//   --recovery [--seeds N]    how soon ticks are back in place after late blocks and hold-ups

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

#include "SongRun.h"

namespace
{

struct Options
{
    chain::SongRequest request;
    bool lockTable = false;
    bool recoveryTable = false;
    std::uint32_t seeds = 10;
};

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, static_cast<std::size_t> (fraction * static_cast<double> (values.size())))];
}

void printSong (const chain::Song& song, const chain::SongFigures& f)
{
    std::printf ("%s\n", song.describe().c_str());
    std::printf ("  lock %s ms, first tick %s ms after the first play\n",
                 f.lockMs ? std::to_string (static_cast<int> (*f.lockMs)).c_str() : "never",
                 f.firstTickMs ? std::to_string (static_cast<int> (*f.firstTickMs)).c_str() : "never");
    std::printf ("  ticks: host %zu, unit %zu; not heard: held back %zu, cut %zu, after late blocks %zu, of skipped blocks %zu;"
                 " lost %zu, unmatched %zu\n",
                 f.hostTicks, f.unitTicks, f.heldBack, f.cut, f.droppedAfterLate, f.notPlayed, f.lost, f.unmatched);
    const auto mid = percentile (f.offsetsMs, 0.5);
    double spread99 = 0.0, worst = 0.0;
    std::vector<double> distances;
    for (const auto offset : f.offsetsMs)
        distances.push_back (std::abs (offset - mid));
    spread99 = percentile (distances, 0.99);
    worst = distances.empty() ? 0.0 : *std::max_element (distances.begin(), distances.end());
    std::printf ("  offset from the host's audio: median %.3f ms, 99%% within %.3f ms, worst %.3f ms (away from %zu late blocks);"
                 " path from the block: median %.3f ms\n",
                 mid, spread99, worst, f.lateBlocks, percentile (f.pathMs, 0.5));
    for (const auto& r : f.recoveries)
        std::printf ("  block %.1f ms late: back within a slot %s, largest shift %.3f ms, %d searches\n", r.latenessMs,
                     r.backWithinMs ? (std::to_string (static_cast<int> (*r.backWithinMs)) + " ms after").c_str() : "never",
                     r.shiftMs, r.searches);
    std::printf ("  unit at the end: %s\n", f.unitRunningAtEnd ? "RUNNING" : "stopped");
    for (const auto& fault : f.faults)
        std::printf ("  FAULT: %s\n", fault.c_str());
}

void lockTable (std::uint32_t seeds)
{
    std::printf ("Lock time, stream start to lock, %u seeds each, realistic lateness, no hold-ups (ms)\n", seeds);
    std::printf ("%8s %7s %8s %8s %8s %8s\n", "rate", "block", "median", "p90", "worst", "never");
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto block : { 32, 64, 128, 256, 512, 1024, 2048, 4096 })
        {
            std::vector<double> locks;
            int never = 0;
            for (std::uint32_t seed = 1; seed <= seeds; ++seed)
            {
                chain::SongRequest request;
                request.seed = seed;
                request.seconds = 10.0;
                request.sampleRate = rate;
                request.blockSize = block;
                request.eventful = false;
                request.lateness.holdUpsPerSecond = 0.0;
                request.lateness.lateBlockChance = 0.0;
                const auto figures = chain::runSong (chain::makeSong (request));
                if (figures.lockMs)
                    locks.push_back (*figures.lockMs);
                else
                    ++never;
            }
            std::printf ("%8.0f %7d %8.0f %8.0f %8.0f %8d\n", rate, block, percentile (locks, 0.5), percentile (locks, 0.9),
                         locks.empty() ? std::nan ("") : *std::max_element (locks.begin(), locks.end()), never);
            std::fflush (stdout);
        }
}

void recoveryTable (std::uint32_t seeds)
{
    std::printf ("Recovery after late blocks, %u songs of 20 s each per row, plain play (ms)\n", seeds);
    std::printf ("%8s %7s %12s %6s %10s %10s %10s %10s %9s\n", "rate", "block", "lateness", "count", "in 50 ms",
                 "in 1 s", "worst", "shift max", "searches");
    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto block : { 64, 256, 1024 })
        {
            std::vector<chain::Recovery> all;
            for (std::uint32_t seed = 1; seed <= seeds; ++seed)
            {
                chain::SongRequest request;
                request.seed = seed;
                request.seconds = 20.0;
                request.sampleRate = rate;
                request.blockSize = block;
                request.eventful = false;
                request.lateness.lateBlockChance = 1.0 / 150.0;
                request.lateness.holdUpsPerSecond = 0.15;
                const auto figures = chain::runSong (chain::makeSong (request));
                all.insert (all.end(), figures.recoveries.begin(), figures.recoveries.end());
            }
            for (const auto& [low, high, label] : { std::tuple { 2.0, 4.0, "2-4 ms" }, std::tuple { 5.0, 100.0, "5-100 ms" } })
            {
                int count = 0, fast = 0, second = 0, searches = 0;
                double worst = 0.0, shift = 0.0;
                bool never = false;
                for (const auto& r : all)
                {
                    if (r.latenessMs < low || r.latenessMs > high)
                        continue;
                    ++count;
                    searches += r.searches;
                    shift = std::max (shift, r.shiftMs);
                    if (! r.backWithinMs)
                    {
                        never = true;
                        continue;
                    }
                    fast += *r.backWithinMs <= 50.0 ? 1 : 0;
                    second += *r.backWithinMs <= 1000.0 ? 1 : 0;
                    worst = std::max (worst, *r.backWithinMs);
                }
                std::printf ("%8.0f %7d %12s %6d %10d %10d %10s %10.3f %9d\n", rate, block, label, count, fast, second,
                             never ? "never" : std::to_string (static_cast<int> (worst)).c_str(), shift, searches);
                std::fflush (stdout);
            }
        }
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string ("0"); };
        if (flag == "--seed") options.request.seed = static_cast<std::uint32_t> (std::stoul (value()));
        else if (flag == "--seconds") options.request.seconds = std::stod (value());
        else if (flag == "--rate") options.request.sampleRate = std::stod (value());
        else if (flag == "--block") options.request.blockSize = std::stoi (value());
        else if (flag == "--plain") options.request.eventful = false;
        else if (flag == "--lock") options.lockTable = true;
        else if (flag == "--recovery") options.recoveryTable = true;
        else if (flag == "--seeds") options.seeds = static_cast<std::uint32_t> (std::stoul (value()));
        else return false;
    }
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s --seed N [--seconds S] [--rate HZ] [--block SAMPLES] [--plain] | --lock | --recovery"
                              " [--seeds N]\n", argv[0]);
        return 2;
    }

    ::setenv ("QTAVO_VERSION_SERVER", "off", 0);
    const juce::ScopedJuceInitialiser_GUI framework;

    if (options.lockTable)
        lockTable (options.seeds);
    if (options.recoveryTable)
        recoveryTable (options.seeds);
    if (options.lockTable || options.recoveryTable)
        return 0;

    const auto song = chain::makeSong (options.request);
    const auto figures = chain::runSong (song);
    printSong (song, figures);
    return figures.faults.empty() ? 0 : 1;
}
