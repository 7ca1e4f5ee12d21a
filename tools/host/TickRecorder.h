#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <utility>
#include <string>

#include "Timeline.h"

/** Writes when the host played each tick (768 to the quarter note) for qtavo-devctl to compare
    with what a unit heard: "rate", then per pass of the transport "pass", a "tick" line per tick
    with its place in its bar (in ticks), and "stop" (or "jump", for a move of the song position
    while playing) with the block size. Times are samples of the host's audio clock, counted over every
    block it processed, playing or not, so they run on through stops and jumps. "late" gives a block
    the host itself processed late, and by how many milliseconds: what the unit does for a while
    after it says more about the machine than about the stream.
*/
class TickRecorder
{
public:
    explicit TickRecorder (const std::string& path);

    bool isOpen() const   { return file.is_open(); }

    void prepared (double sampleRate);
    void started();
    /** A stretch of playing blocks: the song from fromPpq up to toPpq on the timeline, played
        from the audio clock's audioStart on. Ticks are timed from their distance to fromPpq, so
        far out in the song, or before its start, they are as exact as a double holds the
        positions there. Where it no longer tells one tick from the next (beyond 2^53 ticks from
        the start of the song, some 1.2e13 quarter notes) a stretch records no ticks. */
    void played (const Timeline& timeline, double fromPpq, double toPpq, std::int64_t audioStart);
    void stopped (std::int64_t audioSample, int blockSize);
    /** The song position moved while playing. */
    void jumped (std::int64_t audioSample, int blockSize);
    void late (std::int64_t audioSample, double milliseconds);

    /** Blocks from audioSample on are due at dueMs and on at the rate; none when not paced. */
    void paced (std::int64_t audioSample, std::optional<double> dueMs);
    /** Written when either changed. */
    void latency (int reportedSamples, int outputSamples);
    void busClock (std::uint32_t frame, double ms);

private:
    std::ofstream file;
    double sampleRate = 0.0;
    std::optional<std::pair<int, int>> latencyWritten;
};
