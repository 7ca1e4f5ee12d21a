/*
 * Turns a seed and a few pinned settings into a complete host script: transport events, block
 * sizes and how late each block runs. makeSong walks a Clock through the song and stores each
 * event under the block index the clock has reached. For plain songs handOutOwnSizes may then
 * recut the blocks and renumber the actions, which has to happen before the lateness is drawn, one
 * entry per final block. Script, cuts, lateness and late frames each have a generator seeded from
 * the song's seed, so drawing more from one leaves the others alone.
 */
#include "HostModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace chain
{
namespace
{
    constexpr double leadInSeconds = 0.3;
    constexpr double stoppedTailSeconds = 1.0;

    template <typename T>
    T pick (std::mt19937& random, std::initializer_list<T> values)
    {
        // Both bounds are inclusive, hence the minus one; an empty list would wrap it to a huge
        // index, so the list needs at least one value.
        std::uniform_int_distribution<std::size_t> index (0, values.size() - 1);
        return *(values.begin() + static_cast<std::ptrdiff_t> (index (random)));
    }

    double uniform (std::mt19937& random, double low, double high)
    {
        return std::uniform_real_distribution<double> (low, high) (random);
    }

    // Takes a draw even when the probability is zero, so setting a chance to zero does not by
    // itself shift the draws that follow.
    bool chance (std::mt19937& random, double probability)
    {
        return uniform (random, 0.0, 1.0) < probability;
    }

    /** Walks the song in blocks while the block size changes under it. */
    struct Clock
    {
        double sampleRate;
        int blockSize;
        std::int64_t block = 0;
        double seconds = 0.0;

        void runTo (double target)
        {
            // Stops at the first block boundary at or after the target: with 512 samples at 48000
            // Hz, 0.3 s is 28.125 blocks, so it stops after 29, at about 0.309 s. A target already
            // passed changes nothing.
            while (seconds < target)
            {
                seconds += blockSize / sampleRate;
                ++block;
            }
        }
    };

    /** Pieces a host cuts the block at a loop end into. */
    constexpr int piecesAtLoopEnd = 8;

    /** A plain song's blocks in the sizes the host hands out, each action moved to the first block
        that starts at or after its sample; a looping host's jumps back to the song's start (a
        bar), at each loop end. */
    void handOutOwnSizes (Song& song, BlockSizing sizing)
    {
        // A separate generator, so cutting the blocks takes no draws from the script.
        std::mt19937 random (song.seed * 40503u + 11);
        const auto prepared = song.blockSize;
        const auto total = song.blocks * prepared;
        // Holds only while every block so far has the prepared size, which is why songs with block
        // size changes must not come here.
        const auto sampleOf = [prepared] (const HostAction& action) { return action.block * prepared; };
        const auto play = std::find_if (song.actions.begin(), song.actions.end(),
                                        [] (const HostAction& a) { return a.kind == HostAction::Kind::play; });
        const auto stop = std::find_if (song.actions.begin(), song.actions.end(),
                                        [] (const HostAction& a) { return a.kind == HostAction::Kind::stop; });
        // One bar of four quarters at the start tempo, rounded up to a whole sample: 96000 samples
        // at 120 bpm and 48000 Hz.
        const auto loopSamples = static_cast<std::int64_t> (std::ceil (4.0 * 60.0 / song.startBpm * song.sampleRate));
        // Without loops the end is the song's total, a whole number of prepared blocks, so the
        // test for an uncut block below holds throughout.
        auto loopEnd = sizing == BlockSizing::splitAtLoopEnds && play != song.actions.end() ? sampleOf (*play) + loopSamples : total;
        const auto loopsUntil = stop != song.actions.end() ? sampleOf (*stop) : total;

        std::vector<std::int64_t> starts;
        std::vector<std::int64_t> jumpBlocks;
        // The lower bound gives way when the prepared size is under 64, as the range must not be
        // inverted.
        std::uniform_int_distribution<int> drawn (std::min (64, prepared), prepared);
        std::uniform_int_distribution<int> cut (1, std::max (1, prepared - 1));

        for (std::int64_t at = 0; at < total;)
        {
            if (sizing == BlockSizing::drawnEveryBlock)
            {
                starts.push_back (at);
                song.blockSamples.push_back (drawn (random));
                at += song.blockSamples.back();
                continue;
            }

            // A loop end exactly on this block's end is left to the next block, where it falls on
            // the first piece. Loop ends at or after the stop are not cut.
            if (loopEnd >= at + prepared || loopEnd >= loopsUntil)
            {
                starts.push_back (at);
                song.blockSamples.push_back (prepared);
                at += prepared;
                continue;
            }

            std::vector<int> cuts { 0 };
            if (loopEnd > at)
                cuts.push_back (static_cast<int> (loopEnd - at));
            // Draws distinct cuts until there are eight pieces. A block of 4 samples has only the
            // cuts 0 to 3, so without the cap on the count this would never end.
            while (static_cast<int> (cuts.size()) < std::min (piecesAtLoopEnd, prepared))
                if (const auto c = cut (random); std::find (cuts.begin(), cuts.end(), c) == cuts.end())
                    cuts.push_back (c);
            std::sort (cuts.begin(), cuts.end());
            // Closes the last piece, so the differences between neighbouring cuts add up to the
            // prepared size.
            cuts.push_back (prepared);

            for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            {
                // Read before the push, the size of starts is the index this piece is about to
                // get.
                if (at + cuts[i] == loopEnd)
                    jumpBlocks.push_back (static_cast<std::int64_t> (starts.size()));
                starts.push_back (at + cuts[i]);
                song.blockSamples.push_back (cuts[i + 1] - cuts[i]);
            }
            at += prepared;
            loopEnd += loopSamples;
        }

        // With blocks starting at 0, 200 and 450, an action at sample 256 moves to block 2. The
        // loop jumps are added afterwards because their indices already count the new blocks.
        for (auto& action : song.actions)
            action.block = std::lower_bound (starts.begin(), starts.end(), sampleOf (action)) - starts.begin();
        for (const auto block : jumpBlocks)
            song.actions.push_back ({ block, HostAction::Kind::loopJump, 1.0 });
        // Users of the song step through the actions once, in block order; the stable sort keeps a
        // scripted action ahead of a loop jump on the same block.
        std::stable_sort (song.actions.begin(), song.actions.end(),
                          [] (const HostAction& a, const HostAction& b) { return a.block < b.block; });

        song.sizing = sizing;
        song.blocks = static_cast<std::int64_t> (starts.size());
    }
}

Song makeSong (const SongRequest& request)
{
    std::mt19937 random (request.seed);
    Song song;
    song.seed = request.seed;
    // A pinned rate or block size skips its draw, so the same seed then goes on to a different
    // drift, tempo and script.
    song.sampleRate = request.sampleRate > 0.0 ? request.sampleRate : pick (random, { 44100.0, 48000.0, 96000.0 });
    song.blockSize = request.blockSize > 0 ? request.blockSize : pick (random, { 64, 128, 256, 512, 1024 });
    song.driftPpm = uniform (random, -200.0, 200.0);
    song.afterHoldUp = chance (random, 0.5) ? AfterHoldUp::catchUp : AfterHoldUp::dropout;
    song.startBpm = std::round (uniform (random, 70.0, 180.0));

    Clock clock { song.sampleRate, song.blockSize };
    // The returned pointer is good only until the next add, which may reallocate the vector.
    auto add = [&] (HostAction::Kind kind, double value = 0.0)
    {
        song.actions.push_back ({ clock.block, kind, value });
        return &song.actions.back();
    };

    clock.runTo (leadInSeconds);
    add (HostAction::Kind::play);

    const auto playUntil = request.seconds - stoppedTailSeconds;
    while (request.eventful)
    {
        clock.runTo (clock.seconds + uniform (random, 0.8, 2.5));
        // The only way out of the loop: in a 12 s song playing until 11 s, no event starts at 10.5
        // s or later.
        if (clock.seconds >= playUntil - 0.5)
            break;

        const auto roll = uniform (random, 0.0, 1.0);
        if (roll < 0.3)
        {
            add (HostAction::Kind::tempo, std::round (uniform (random, 60.0, 200.0) * 4.0) / 4.0);
        }
        else if (roll < 0.5)
        {
            add (HostAction::Kind::loopJump, pick (random, { 1.0, 2.0, 4.0 }));
        }
        else if (roll < 0.65)
        {
            auto* action = add (HostAction::Kind::meterJump);
            // Index 4 gives 6/8; the other entries are in quarters, from 2/4 to 7/4.
            const auto meter = pick (random, { 0, 1, 2, 3, 4, 5 });
            action->numerator = std::array { 2, 3, 4, 5, 6, 7 }[(std::size_t) meter];
            action->denominator = meter == 4 ? 8 : 4;
        }
        else if (roll < 0.92)
        {
            add (HostAction::Kind::stop);
            clock.runTo (clock.seconds + uniform (random, 0.2, 0.8));
            if (chance (random, 0.4))
            {
                // The clock takes the new size too, so later block indices count blocks of that
                // size, while song.blockSize stays the size the song starts with.
                clock.blockSize = pick (random, { 64, 128, 256, 512, 1024 });
                add (HostAction::Kind::blockSize, clock.blockSize);
                clock.runTo (clock.seconds + 0.1);
            }
            add (HostAction::Kind::play);
        }
        else
        {
            const auto away = uniform (random, 0.2, 0.6);
            add (HostAction::Kind::unplug, away);
            clock.runTo (clock.seconds + away);
            add (HostAction::Kind::plugIn);
        }
    }

    if (request.claimAgainAtSeconds > 0.0 && ! request.eventful)
    {
        clock.runTo (request.claimAgainAtSeconds);
        add (HostAction::Kind::claimAgain);
    }

    // A last stop-and-restart can run past playUntil, so the transport gets at least 0.3 s before
    // the final stop.
    clock.runTo (std::max (playUntil, clock.seconds + 0.3));
    add (HostAction::Kind::stop);
    song.unloadAtEnd = chance (random, 0.3);
    clock.runTo (clock.seconds + stoppedTailSeconds);
    song.blocks = clock.block;

    if (request.sizing != BlockSizing::prepared && ! request.eventful)
        handOutOwnSizes (song, request.sizing);

    // Lateness is drawn per block after the script, so a pinned setting leaves the script alone.
    std::mt19937 lateRandom (request.seed * 2654435761u + 1);
    // The distribution takes a rate, the inverse of the mean, so typicalMs must be above zero.
    std::exponential_distribution<double> everyday (1.0 / request.lateness.typicalMs);
    const auto& model = request.lateness;
    song.lateness.resize ((std::size_t) song.blocks);
    double blockSeconds = song.blockSize / song.sampleRate;
    std::size_t nextAction = 0;
    for (std::int64_t b = 0; b < song.blocks; ++b)
    {
        for (; nextAction < song.actions.size() && song.actions[nextAction].block <= b; ++nextAction)
            if (song.actions[nextAction].kind == HostAction::Kind::blockSize)
                blockSeconds = song.actions[nextAction].value / song.sampleRate;
        if (! song.blockSamples.empty())
            blockSeconds = song.blockSamples[(std::size_t) b] / song.sampleRate;

        // Later cases replace earlier ones rather than adding to them: a hold-up wins over a late
        // block, which wins over an uneven one.
        auto late = std::min (everyday (lateRandom), model.typicalCapMs);
        if (model.unevenChance > 0.0 && chance (lateRandom, model.unevenChance))
            late = uniform (lateRandom, model.typicalCapMs, model.unevenMaxMs);
        if (chance (lateRandom, model.lateBlockChance))
            late = uniform (lateRandom, model.lateBlockMinMs, model.lateBlockMaxMs);
        // The rate is scaled by block length: 0.25 per second with 256 samples at 48000 Hz is
        // about 0.00133 per block, one in 750.
        if (chance (lateRandom, model.holdUpsPerSecond * blockSeconds))
            late = uniform (lateRandom, 5.0, 100.0);
        song.lateness[(std::size_t) b] = late;
    }

    if (model.lateFramesPerSecond > 0.0)
    {
        std::mt19937 frameRandom (request.seed * 2246822519u + 7);
        // Frames last 1 ms, so the per-second rate is divided by 1000 for each; lateFrameMaxMs
        // must be at least 2 once that rate is set.
        const auto frames = static_cast<std::uint64_t> (clock.seconds * 1000.0);
        for (std::uint64_t frame = 0; frame < frames; ++frame)
            if (chance (frameRandom, model.lateFramesPerSecond / 1000.0))
                song.lateFrames.emplace_back (frame, uniform (frameRandom, 2.0, model.lateFrameMaxMs));
    }
    return song;
}

LatenessModel LatenessModel::jitteryHost()
{
    LatenessModel model;
    model.typicalMs = 0.3;
    model.typicalCapMs = 1.0;
    model.unevenChance = 1.0 / 40.0;
    model.unevenMaxMs = 2.0;
    model.lateBlockChance = 1.0 / 600.0;
    model.lateBlockMinMs = 3.0;
    model.lateBlockMaxMs = 6.0;
    model.holdUpsPerSecond = 0.0;
    model.lateFramesPerSecond = 0.5;
    model.lateFrameMaxMs = 5.0;
    return model;
}

Song makeJitterySong (std::uint32_t seed, double seconds, double sampleRate, int blockSize, double claimAtSeconds)
{
    auto request = plainSong (seed, seconds, sampleRate, blockSize);
    request.lateness = LatenessModel::jitteryHost();
    request.claimAgainAtSeconds = claimAtSeconds;
    auto song = makeSong (request);
    song.driftPpm = 0.0;
    // Late blocks here reach 6 ms, and HostSide treats 5 ms or more as a dropout under the other
    // setting, so catching up is forced. Overriding after makeSong leaves the draws untouched.
    song.afterHoldUp = AfterHoldUp::catchUp;
    return song;
}

SongRequest plainSong (std::uint32_t seed, double seconds, double sampleRate, int blockSize)
{
    SongRequest request;
    request.seed = seed;
    request.seconds = seconds;
    request.sampleRate = sampleRate;
    request.blockSize = blockSize;
    request.eventful = false;
    return request;
}

LateBlockSongs makeLateBlockSongs (SongRequest request, double atSeconds, double lateMs)
{
    request.lateness.lateBlockChance = 0.0;
    request.lateness.holdUpsPerSecond = 0.0;
    LateBlockSongs songs { makeSong (request), {}, 0.0 };
    songs.late = songs.quiet;
    // Truncates to the block that spans the time: 2.003 s with 256 samples at 48000 Hz is block
    // 375. Past the song's end, both songs stay equal.
    const auto block = static_cast<std::size_t> (atSeconds * songs.quiet.sampleRate / songs.quiet.blockSize);
    if (block < songs.late.lateness.size())
        songs.late.lateness[block] = lateMs;
    // Same conversion as HostSide::msOf, so the result lines up with the due times of the ticks:
    // at +200 ppm, block 375 is due at about 1999.6 ms, not 2000.
    const auto blockMs = songs.quiet.blockSize / (songs.quiet.sampleRate * (1.0 + songs.quiet.driftPpm * 1e-6)) * 1000.0;
    songs.lateDueMs = static_cast<double> (block) * blockMs;
    return songs;
}

std::string Song::describe() const
{
    std::ostringstream text;
    text << "seed " << seed << ": " << sampleRate << " Hz, " << blockSize << " samples, " << driftPpm << " ppm, "
         << (afterHoldUp == AfterHoldUp::catchUp ? "catches up" : "drops blocks") << " after a hold-up, "
         << actions.size() << " actions" << (unloadAtEnd ? ", exits after the last stop" : "")
         << (sizing == BlockSizing::drawnEveryBlock ? ", a block size drawn for every block"
             : sizing == BlockSizing::splitAtLoopEnds ? ", loops a bar and splits the block at each loop end in eight" : "");
    return text.str();
}

} // namespace chain
