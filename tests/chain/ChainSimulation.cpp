// qtavo_chain_simulation: the whole chain on one virtual clock, as the virtual-time tests run it.
//   --seed N [--seconds S] [--rate HZ] [--block SAMPLES] [--plain] [--steady] [--drift PPM] [--output-latency BLOCKS]
//            [--block-sizes drawn|loop-split]
//                             replays one song and prints its figures (--steady: everyday lateness only, no late
//                             blocks or hold-ups, as the lock table's songs; --block-sizes, with --plain: a host that
//                             draws a size for every block up to the prepared one, or loops a bar and splits the
//                             block at each loop end in eight)
//   --lock [--seeds N] [--block-sizes drawn|loop-split]
//                             lock time over seeds (20 unless given) for every block size and rate
//   --jittery-lock [--seeds N]  lock time under a jittery host on the bus's clock, at the stream's start and
//                             after a claim again while it plays (40 seeds unless given)
//   --seed N --plain --jittery [--rate HZ --block SAMPLES]  replays one song of that table
//   --seed N --plain --late MS  one block MS late at 6 s, against the same song without it
//   --recovery [--seeds N]    how soon ticks are back in place after a late block or a hold-up
//   --calibration [--seed N | --seeds N] [--rate HZ --block SAMPLES] [--source audio|midi] [--interface MS]
//                 [--drift PPM] [--start MS]  the calibration loop: the stored adjustment and the clicks after it
//                                (every case of rate, source and interface not pinned; drift drawn unless pinned)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

#include "CalibrationLoop.h"
#include "OffsetSpread.h"
#include "SongRun.h"
#include "UnitStateText.h"

namespace
{

// The command line in parsed form. parse fills it one flag at a time and main then picks a single
// path: the calibration loop, one or more tables, the late-block comparison or a plain replay. A
// path reads just the fields that concern it, so a flag meant for another path has no effect
// there.
struct Options
{
    chain::SongRequest request;
    bool lockTable = false;
    bool jitteryLockTable = false;
    bool recoveryTable = false;
    // Left empty unless --seeds is given, because the default differs by table: main uses 20 for
    // the lock table, 40 for the jittery one and 10 for recovery, and calibrationTable falls back
    // to 10.
    std::optional<std::uint32_t> seeds;
    double lateMs = 0.0;   // one block this late at 6 s, against the same song without it

    bool calibration = false;
    // The seed lives in request as a plain number, which can't tell a given seed from the default.
    // calibrationTable needs the difference to choose between one seed and a range.
    bool seedGiven = false;
    std::optional<chain::ClickSource> source;
    std::optional<double> interfaceMs;
    std::optional<double> driftPpm;      // the song's, or the loop's; drawn from the seed unless given
    double startAdjustmentMs = 0.0;
    chain::ListeningSetup listening;
};

// Takes the values by copy because it sorts them; callers keep their own order. The index is
// fraction times the count, rounded down and held to the last element: 20 values at 0.9 give index
// 18, the second largest, while 10 values at 0.9 give index 9, the largest. No interpolation takes
// place.
double percentile (std::vector<double> values, double fraction)
{
    // A table cell in which no song locked still has to print, and NaN comes out of printf as nan.
    // The test also keeps size() - 1 below from wrapping round on an empty vector.
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, static_cast<std::size_t> (fraction * static_cast<double> (values.size())))];
}

void printSong (const chain::Song& song, const chain::SongFigures& f)
{
    // Figures that are absent print as "never"; the others are cut to whole milliseconds, so 812.9
    // shows as 812. The temporary strings behind c_str() live until the printf call has returned.
    std::printf ("%s\n", song.describe().c_str());
    std::printf ("  lock %s ms, first tick %s ms after the first play\n",
                 f.lockMs ? std::to_string (static_cast<int> (*f.lockMs)).c_str() : "never",
                 f.firstTickMs ? std::to_string (static_cast<int> (*f.firstTickMs)).c_str() : "never");
    // The claim figures are also empty in a song without a claim, so the actions are searched
    // first. Otherwise such a song would report "never" for something it didn't attempt.
    if (std::any_of (song.actions.begin(), song.actions.end(), [] (const auto& a) { return a.kind == chain::HostAction::Kind::claimAgain; }))
        std::printf ("  lock %s ms after the claim again, its first tick %s ms after it\n",
                     f.claimLockMs ? std::to_string (static_cast<int> (*f.claimLockMs)).c_str() : "never",
                     f.claimFirstTickMs ? std::to_string (static_cast<int> (*f.claimFirstTickMs)).c_str() : "never");
    std::printf ("  ticks: host %zu, unit %zu; not heard: held back %zu, cut %zu, at a claim again before the new stream %zu,"
                 " after late blocks %zu, of skipped blocks %zu; lost %zu, unmatched %zu\n",
                 f.hostTicks, f.unitTicks, f.heldBack, f.cut, f.handOver, f.droppedAfterLate, f.notPlayed, f.lost, f.unmatched);
    std::printf ("  on the chain's clock, away from %zu late blocks:\n", f.lateBlocks);
    // The description can run over several lines. It is split again here so that they all get the
    // same indent as the rest of the report.
    std::istringstream words (describeOnOneClock (OffsetSpread::of (f.offsetsMs), OffsetSpread::of (f.pathMs)));
    for (std::string line; std::getline (words, line);)
        std::printf ("  %s\n", line.c_str());
    std::printf ("  driver searches after the first lock: %zu\n", f.searchStartsMs.size());
    std::printf ("  frames on the chain's clock: %llu\n", static_cast<unsigned long long> (f.frames));
    std::printf ("  unit at the end: %s; words of split groups it dropped: %zu\n", f.unitRunningAtEnd ? "RUNNING" : "stopped",
                 f.malformedWords);
    for (const auto& seen : f.lastMalformed)
        std::printf ("  %s\n", UnitStateText::malformedWord ({ static_cast<std::uint64_t> (seen.slot), seen.word,
                                                               static_cast<std::uint64_t> (seen.firstSlot), seen.around }).c_str());
    std::printf ("  reported latency changes between prepare calls: %zu\n", f.latencyChanges);
    // These are what decides the exit code: main returns 1 when the list isn't empty.
    for (const auto& fault : f.faults)
        std::printf ("  FAULT: %s\n", fault.c_str());
}

// Prints one row per rate and block size, 24 in all, with the same seeds run in each. The
// percentiles and the worst time cover only the songs that locked, so a row must be read together
// with its "never" count: a low median can stand beside many songs that didn't lock.
void lockTable (std::uint32_t seeds, chain::BlockSizing sizing)
{
    constexpr double songSeconds = 10.0;
    // Repeated in the heading's replay command, since a seed gives the same song again only with
    // the same way of sizing blocks.
    const auto* sizingFlag = sizing == chain::BlockSizing::drawnEveryBlock   ? " --block-sizes drawn"
                           : sizing == chain::BlockSizing::splitAtLoopEnds ? " --block-sizes loop-split" : "";
    std::printf ("Lock time, stream start to lock, %u seeds each, realistic lateness, no hold-ups (ms; never = not within"
                 " the %.0f-s song;\n slowest = the seed to replay with --seed N --plain --steady --seconds 10 --rate HZ --block SAMPLES%s)\n",
                 seeds, songSeconds, sizingFlag);
    if (sizing == chain::BlockSizing::drawnEveryBlock)
        std::printf (" The host draws a size for every block, from 64 samples up to the row's block size\n");
    if (sizing == chain::BlockSizing::splitAtLoopEnds)
        std::printf (" The host loops a bar and splits the block at each loop end in eight\n");
    std::printf ("%8s %7s %8s %8s %8s %8s %8s\n", "rate", "block", "median", "p90", "worst", "never", "slowest");
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto block : { 32, 64, 128, 256, 512, 1024, 2048, 4096 })
        {
            std::vector<double> locks;
            int never = 0;
            std::uint32_t slowest = 0;
            // Below any lock time, so the first seed run is taken as the slowest so far.
            double slowestMs = -1.0;
            for (std::uint32_t seed = 1; seed <= seeds; ++seed)
            {
                auto request = chain::plainSong (seed, songSeconds, rate, block);
                // plainSong leaves lateness at its own settings, so hold-ups and late blocks are
                // switched off here. --steady clears the same two fields, which is what lets
                // --plain --steady replay a song from this table.
                request.lateness.holdUpsPerSecond = 0.0;
                request.lateness.lateBlockChance = 0.0;
                request.sizing = sizing;
                const auto figures = chain::runSong (chain::makeSong (request));
                // A song that didn't lock ranks as the full 10000 ms when the slowest is sought,
                // but isn't added to locks, where it would distort the percentiles.
                const auto ms = figures.lockMs.value_or (songSeconds * 1000.0);
                if (figures.lockMs)
                    locks.push_back (ms);
                else
                    ++never;
                // The comparison is strict, so among equal times the lowest seed is kept. If seeds
                // 3 and 7 both fail to lock, seed 3 is printed.
                if (ms > slowestMs)
                {
                    slowestMs = ms;
                    slowest = seed;
                }
            }
            std::printf ("%8.0f %7d %8.0f %8.0f %8.0f %8d %8u\n", rate, block, percentile (locks, 0.5), percentile (locks, 0.9),
                         locks.empty() ? std::nan ("") : *std::max_element (locks.begin(), locks.end()), never, slowest);
            // Rows take many simulated songs to compute; flushing shows them as they finish even
            // when the output goes to a pipe or a file.
            std::fflush (stdout);
        }
}

/** The jittery table's songs: the claim again while the host plays, and time after it to lock. */
constexpr double jitterySongSeconds = 16.0;
// Leaves 12 s of the 16-s song for the lock after the claim. The --jittery flag uses both
// constants too, so changing them changes the table and its replays together.
constexpr double jitteryClaimAtSeconds = 4.0;

// The tally behind one group of columns in a jittery row. jitteryLockTable keeps two per row, one
// for the stream's start and one for the claim, because the slowest seed may differ between them.
struct LockColumns
{
    std::vector<double> locks;
    int never = 0;
    std::uint32_t slowest = 0;
    double slowestMs = -1.0;

    // limitMs stands in for a missing lock time, but only in the search for the slowest seed. With
    // a limit of 12000, seed 1 at 900 ms and seeds 2 and 3 without a lock, locks holds 900, never
    // is 2 and slowest is 2.
    void add (std::optional<double> ms, double limitMs, std::uint32_t seed)
    {
        if (ms)
            locks.push_back (*ms);
        else
            ++never;
        if (ms.value_or (limitMs) > slowestMs)
        {
            slowestMs = ms.value_or (limitMs);
            slowest = seed;
        }
    }

    // Writes no line end, so that the caller can set two groups side by side in one row.
    void print() const
    {
        std::printf (" %8.0f %8.0f %8.0f %6d %8u", percentile (locks, 0.5), percentile (locks, 0.9),
                     locks.empty() ? std::nan ("") : *std::max_element (locks.begin(), locks.end()), never, slowest);
    }
};

void jitteryLockTable (std::uint32_t seeds)
{
    std::printf ("Lock time under a jittery host (no drift, a heavy tail of lateness, now and then a block 3 to 6 ms late\n"
                 " or a bus frame 2 to 5 ms late), %u seeds each: from the stream's start, and from a claim again at %.0f s\n"
                 " while the host plays (ms; never = not within the %.0f-s song; slowest = the seed to replay with\n"
                 " --seed N --plain --jittery --rate HZ --block SAMPLES)\n",
                 seeds, jitteryClaimAtSeconds, jitterySongSeconds);
    std::printf ("%8s %7s | %8s %8s %8s %6s %8s | %8s %8s %8s %6s %8s\n", "rate", "block", "start", "p90", "worst", "never",
                 "slowest", "claim", "p90", "worst", "never", "slowest");
    const std::pair<double, int> settings[] = { { 48000.0, 256 }, { 48000.0, 128 }, { 48000.0, 512 }, { 44100.0, 256 },
                                                { 96000.0, 256 }, { 48000.0, 1024 } };
    for (const auto& [rate, block] : settings)
    {
        // Fresh for each row; tallies carried over would mix settings.
        LockColumns start, claim;
        for (std::uint32_t seed = 1; seed <= seeds; ++seed)
        {
            // A single run supplies both groups of columns, so start and claim times in a row come
            // from the same songs.
            const auto figures = chain::runSong (chain::makeJitterySong (seed, jitterySongSeconds, rate, block, jitteryClaimAtSeconds));
            start.add (figures.lockMs, jitterySongSeconds * 1000.0, seed);
            // The claim's time counts from the claim, not from the song's start, so its limit is
            // the remaining 16 - 4 = 12 s, or 12000 ms.
            claim.add (figures.claimLockMs, (jitterySongSeconds - jitteryClaimAtSeconds) * 1000.0, seed);
        }
        std::printf ("%8.0f %7d |", rate, block);
        start.print();
        std::printf (" |");
        claim.print();
        std::printf ("\n");
        std::fflush (stdout);
    }
}

// Works by comparison: a song is run with and without one late block, and the difference between
// the two shows how long the block's effect lasted. That makes two song runs for each seed in each
// of the 45 rows.
void recoveryTable (std::uint32_t seeds)
{
    std::printf ("Recovery after one late block, against the same song without it: %u seeds (half of the hosts\n"
                 "catch up after a hold-up, half drop blocks); back = every later tick within a slot of its place (ms)\n", seeds);
    std::printf ("%8s %7s %9s %8s %10s %10s %10s %9s\n", "rate", "block", "late", "songs", "back p50", "back worst",
                 "shift max", "searches");
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto block : { 64, 256, 1024 })
            for (const auto late : { 2.5, 3.0, 4.0, 20.0, 100.0 })
            {
                std::vector<double> back;
                int never = 0, searches = 0;
                double shift = 0.0;
                for (std::uint32_t seed = 1; seed <= seeds; ++seed)
                {
                    // The late block is asked for at 6 s of a 9-s song, which leaves about 3 s in
                    // which recovery can be seen. The block's actual due time comes back as
                    // lateDueMs, and recovery is measured from that.
                    const auto songs = chain::makeLateBlockSongs (chain::plainSong (seed, 9.0, rate, block), 6.0, late);
                    const auto r = chain::recoveryAfter (chain::runSong (songs.quiet), chain::runSong (songs.late),
                                                         songs.lateDueMs, late);
                    // Searches are added up over the seeds, while the shift column keeps the
                    // largest single value.
                    searches += r.searches;
                    shift = std::max (shift, r.shiftMs);
                    if (r.backWithinMs)
                        back.push_back (*r.backWithinMs);
                    else
                        ++never;
                }
                // One song that didn't recover outweighs any time, so the column then shows "never
                // x3", say, instead of a number. Testing this first also avoids dereferencing
                // max_element's result when no song came back.
                const auto worst = never > 0 ? std::string ("never x") + std::to_string (never)
                                             : std::to_string (static_cast<int> (*std::max_element (back.begin(), back.end())));
                std::printf ("%8.0f %7d %9.1f %8u %10.0f %10s %10.3f %9d\n", rate, block, late, seeds, percentile (back, 0.5),
                             worst.c_str(), shift, searches);
                std::fflush (stdout);
            }
}

// Runs the calibration loop over all combinations of setting, source, interface delay and seed. An
// option the user pinned shrinks its list to one entry; with nothing pinned there are 2 x 2 x 2 x
// 10 = 80 runs.
void calibrationTable (const Options& options)
{
    struct Setting { double rate; int block; };
    // The rate decides whether the setting is pinned. A rate of 96000 alone gives 96000 Hz with
    // 256 samples; without a rate above zero both default pairs run, whatever block size was
    // given.
    const std::vector<Setting> settings = options.request.sampleRate > 0.0
        ? std::vector<Setting> { { options.request.sampleRate, options.request.blockSize > 0 ? options.request.blockSize : 256 } }
        : std::vector<Setting> { { 48000.0, 256 }, { 44100.0, 512 } };
    const auto sources = options.source ? std::vector { *options.source } : std::vector { chain::ClickSource::audio, chain::ClickSource::midi };
    const auto delays = options.interfaceMs ? std::vector { *options.interfaceMs } : std::vector { 7.0, -7.0 };
    // A given seed becomes both ends of the range, so it runs alone and takes precedence over
    // --seeds.
    const auto firstSeed = options.seedGiven ? options.request.seed : 1u;
    const auto lastSeed = options.seedGiven ? options.request.seed : options.seeds.value_or (10);

    for (const auto& setting : settings)
        for (const auto source : sources)
            for (const auto delay : delays)
                for (auto seed = firstSeed; seed <= lastSeed; ++seed)
                {
                    chain::CalibrationRequest request;
                    request.seed = seed;
                    request.sampleRate = setting.rate;
                    request.blockSize = setting.block;
                    request.source = source;
                    request.interfaceDelayMs = delay;
                    // Handed on as an optional, so that an empty value still means "draw it from
                    // the seed" rather than zero drift.
                    request.driftPpm = options.driftPpm;
                    request.startAdjustmentMs = options.startAdjustmentMs;
                    std::printf ("%s\n", chain::describe (request, chain::runCalibrationLoop (request)).c_str());
                    std::fflush (stdout);
                }
}

// Reads the flags from left to right, and a later one overwrites what an earlier one set. An
// unknown flag returns false, upon which main prints the usage text.
bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        // Moves i on to the flag's value, so the loop doesn't take that value for a flag. It must
        // be called once per flag that has a value. A flag at the very end of the line gets "0".
        const auto value = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string ("0"); };
        if (flag == "--seed") { options.request.seed = static_cast<std::uint32_t> (std::stoul (value())); options.seedGiven = true; }
        else if (flag == "--seconds") options.request.seconds = std::stod (value());
        else if (flag == "--rate") options.request.sampleRate = std::stod (value());
        else if (flag == "--block") options.request.blockSize = std::stoi (value());
        else if (flag == "--plain") options.request.eventful = false;
        else if (flag == "--block-sizes")
        {
            const auto sizes = value();
            // Checked by name, so a misspelt size, or the "0" of a missing one, ends in the usage
            // text instead of choosing a sizing silently.
            if (sizes != "drawn" && sizes != "loop-split")
                return false;
            options.request.sizing = sizes == "drawn" ? chain::BlockSizing::drawnEveryBlock : chain::BlockSizing::splitAtLoopEnds;
        }
        else if (flag == "--steady")
        {
            // Changes two fields of the lateness model and keeps the others. --jittery replaces
            // the whole model, so --steady takes effect with it only when it comes after.
            options.request.lateness.holdUpsPerSecond = 0.0;
            options.request.lateness.lateBlockChance = 0.0;
        }
        else if (flag == "--lock") options.lockTable = true;
        else if (flag == "--jittery-lock") options.jitteryLockTable = true;
        else if (flag == "--jittery")
        {
            options.request.lateness = chain::LatenessModel::jitteryHost();
            options.request.claimAgainAtSeconds = jitteryClaimAtSeconds;
            // Overwrites an earlier --seconds; to change the length of a jittery song, put
            // --seconds after --jittery.
            options.request.seconds = jitterySongSeconds;
            // Zero drift is only the default here. A --drift given earlier is kept by value_or,
            // and one given later overwrites the zero, so unlike the length it doesn't depend on
            // order.
            options.driftPpm = options.driftPpm.value_or (0.0);
        }
        else if (flag == "--recovery") options.recoveryTable = true;
        else if (flag == "--late") options.lateMs = std::stod (value());
        else if (flag == "--seeds") options.seeds = static_cast<std::uint32_t> (std::stoul (value()));
        else if (flag == "--calibration") options.calibration = true;
        else if (flag == "--source") options.source = value() == "midi" ? chain::ClickSource::midi : chain::ClickSource::audio;
        else if (flag == "--interface") options.interfaceMs = std::stod (value());
        else if (flag == "--drift") options.driftPpm = std::stod (value());
        else if (flag == "--start") options.startAdjustmentMs = std::stod (value());
        else if (flag == "--output-latency") options.listening.outputLatencyBlocks = std::stod (value());
        else return false;
    }
    return true;
}

} // namespace

// Exit codes: 2 for a command line that parse refused, 1 when a replayed song had faults, 0
// otherwise. The tables and the calibration loop only print, and end with 0 whatever their figures
// say.
int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s --seed N [--seconds S] [--rate HZ] [--block SAMPLES] [--plain] [--steady] [--drift PPM]"
                              " [--output-latency BLOCKS] [--jittery] [--block-sizes drawn|loop-split] | --lock | --jittery-lock | --recovery"
                              " [--seeds N]\n"
                              "       %s --calibration [--seed N | --seeds N] [--rate HZ --block SAMPLES] [--source audio|midi]"
                              " [--interface MS] [--drift PPM] [--start MS]\n", argv[0], argv[0]);
        return 2;
    }

    ::setenv ("QTAVO_VERSION_SERVER", "off", 0);
    // Keeps JUCE's message system up until main returns, so it must be created before the first
    // simulation and stay in this scope. It comes after parsing, so a usage error doesn't start
    // it.
    const juce::ScopedJuceInitialiser_GUI framework;

    // Tested first, so --calibration wins over the table flags.
    if (options.calibration)
    {
        calibrationTable (options);
        return 0;
    }
    // The tables don't exclude one another: with several flags they run one after the other in
    // this order, and a given --seeds applies to all of them.
    if (options.lockTable)
        lockTable (options.seeds.value_or (20), options.request.sizing);
    if (options.jitteryLockTable)
        jitteryLockTable (options.seeds.value_or (40));
    if (options.recoveryTable)
        recoveryTable (options.seeds.value_or (10));
    if (options.lockTable || options.jitteryLockTable || options.recoveryTable)
        return 0;

    if (options.lateMs > 0.0)
    {
        // Both songs are run in full, but only the late one is printed; the quiet one serves as
        // the reference for recoveryAfter.
        const auto songs = chain::makeLateBlockSongs (options.request, 6.0, options.lateMs);
        const auto quiet = chain::runSong (songs.quiet);
        const auto figures = chain::runSong (songs.late);
        printSong (songs.late, figures);
        const auto r = chain::recoveryAfter (quiet, figures, songs.lateDueMs, options.lateMs);
        std::printf ("  the block due at %.1f ms, %.1f ms late: back within a slot %s, largest shift %.3f ms, %d searches\n",
                     songs.lateDueMs, options.lateMs,
                     r.backWithinMs ? (std::to_string (static_cast<int> (*r.backWithinMs)) + " ms after").c_str() : "never",
                     r.shiftMs, r.searches);
        return figures.faults.empty() ? 0 : 1;
    }

    auto song = chain::makeSong (options.request);
    // Set after makeSong has made the song from its seed, so pinning the drift leaves the rest of
    // the song as it was drawn.
    song.driftPpm = options.driftPpm.value_or (song.driftPpm);
    // parse sets a claim time only for --jittery. In such a replay the host catches up after a
    // hold-up, whichever behaviour makeSong gave it.
    if (options.request.claimAgainAtSeconds > 0.0)
        song.afterHoldUp = chain::AfterHoldUp::catchUp;
    const auto figures = chain::runSong (song, units::UnitConfig::metraxa(), options.listening);
    printSong (song, figures);
    return figures.faults.empty() ? 0 : 1;
}
