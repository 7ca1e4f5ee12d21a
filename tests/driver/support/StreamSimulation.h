#pragma once

#include "StreamSink.h"
#include "UnitConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simulation
{

/** Something that happens to the plug-in's side at a given USB frame of the run. */
struct ScenarioEvent
{
    enum class Kind
    {
        blockSize,      // the host switches to `value` samples per block (targetFill follows)
        pause,          // the host delivers no block for `value` frames, then catches up in real time
        burst,          // the host delivers `value` extra blocks at once
        lateFrame       // the next packet the bus sees completes late
    };

    std::uint32_t frame = 0;     // frames after the stream started
    Kind kind = Kind::pause;
    std::uint32_t value = 0;
};

/** The plug-in's side of one run: an audio interface delivering blocks against the USB clock. */
struct Scenario
{
    std::string name;
    double sampleRate = 48000.0;     // host rate; 44.1 kHz family rates use 44.1 kHz framing
    std::uint32_t blockSize = 256;   // host samples per block
    double driftPpm = 0.0;           // audio clock against the USB clock
    double jitterMs = 0.0;           // each block arrives up to this much late, uniformly
    std::uint32_t hostCode = 0;
    units::UnitConfig unit = units::UnitConfig::metraxa();
    std::uint32_t frames = 10000;    // USB frames of the run
    std::uint32_t ticksEvery = 100;  // a tick word every this many ring words
    bool groups = false;             // a tempo pair or a song position in every 10 ring words besides,
                                     // from the lock on (as the plug-in holds its start until then)
    std::vector<ScenarioEvent> events;
    std::uint32_t seed = 1;
};

struct Figures
{
    std::optional<std::uint32_t> framesToLock;   // start until resyncing went back to 0
    std::uint32_t relocks = 0;                   // times resyncing went to 1 after the first lock
    std::optional<std::uint32_t> lowestFillMin;  // over the lowest fills before each write after lock
    std::optional<std::uint32_t> lowestFillMax;
    std::optional<double> offsetMin;             // tick arrival against its ideal time, slots, after lock
    std::optional<double> offsetMax;
    std::optional<double> offsetFirstMinute;     // peak to peak over the first and last minute, for growth
    std::optional<double> offsetLastMinute;
    std::int64_t wordsLost = 0;                  // non-empty words written that never reached the unit
    std::uint32_t underrunFrames = 0;            // after lock
    std::uint32_t overrunFrames = 0;
    std::size_t ticksWritten = 0;
    std::size_t ticksArrived = 0;
    std::size_t groupsSent = 0;                  // groups whose words all left the ring
    std::size_t groupsDropped = 0;               // of those, the ones the unit did not take
    std::vector<units::StreamSink::Word> words;  // what the unit received, for replays
};

/** Runs the scenario on a fresh bus, host, driver and unit in virtual time. */
Figures run (const Scenario& scenario);

} // namespace simulation
