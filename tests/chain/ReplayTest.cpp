#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "SongRun.h"

namespace
{

/** Everything a song showed, every figure to the last digit, as text to compare. */
std::string fullTrace (const chain::SongFigures& f)
{
    std::ostringstream text;
    text << std::setprecision (17);
    const auto optional = [&] (const std::optional<double>& value) -> std::ostream& { return value ? text << *value : text << "none"; };
    const auto list = [&] (const char* name, const std::vector<double>& values)
    {
        text << name << ":";
        for (const auto value : values)
            text << ' ' << value;
        text << '\n';
    };

    text << "lock ";
    optional (f.lockMs) << ", first tick ";
    optional (f.firstTickMs) << '\n';
    text << "frames " << f.frames << ", late blocks " << f.lateBlocks << ", unit running " << f.unitRunningAtEnd
         << ", malformed " << f.malformedWords << '\n';
    text << "ticks " << f.hostTicks << ' ' << f.unitTicks << ' ' << f.heldBack << ' ' << f.cut << ' ' << f.handOver << ' ' << f.droppedAfterLate
         << ' ' << f.notPlayed << ' ' << f.lost << ' ' << f.unmatched << '\n';
    list ("searches", f.searchStartsMs);
    list ("offsets", f.offsetsMs);
    list ("path", f.pathMs);
    text << "timeline:";
    for (const auto& [due, offset] : f.timeline)
        text << ' ' << due << '/' << offset;
    text << '\n';
    for (const auto& fault : f.faults)
        text << "fault: " << fault << '\n';
    return text.str();
}

/** A seed is a song: the same seed twice gives the same figures, to the last frame, also where the
    host exits at the stop and the plug-in's disconnect waits for the driver on a thread of its own. */
TEST (Replay, TheSameSeedTwiceGivesByteIdenticalFigures)
{
    chain::SongRequest lateThenExit;   // a block 20 ms late at 6 s; the host exits after the stop
    lateThenExit.seed = 35;
    lateThenExit.sampleRate = 44100.0;
    lateThenExit.blockSize = 64;
    lateThenExit.eventful = false;

    auto exitAtStop = chain::makeSong (chain::plainSong (7, 8.0, 48000.0, 256));
    exitAtStop.unloadAtEnd = true;

    const std::vector<std::pair<std::string, chain::Song>> songs {
        { "seed 35, 44100 Hz, 64 samples, a block 20 ms late", chain::makeLateBlockSongs (lateThenExit, 6.0, 20.0).late },
        { "seed 7, 48000 Hz, 256 samples, exits at the stop", exitAtStop },
    };

    for (const auto& [name, song] : songs)
    {
        const auto first = fullTrace (chain::runSong (song));
        const auto second = fullTrace (chain::runSong (song));
        EXPECT_EQ (first, second) << name;
    }
}

} // namespace
