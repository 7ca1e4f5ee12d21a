// The stream engine measured against a simulated plug-in in virtual time: lock time, fill, tick
// timing, lost words, underruns and overruns per scenario, and the completion path's cost per frame.

#include "StreamSimulation.h"

extern "C" {
#include "Private.h"
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using simulation::Scenario;
using simulation::ScenarioEvent;

// A frame is one millisecond (48 words at 48 kHz), so 600000 frames make ten minutes of virtual
// time.
constexpr std::uint32_t tenMinutes = 600000;
constexpr auto hostReason = static_cast<ULONG> (DeviceHostCode::reason);
constexpr auto metraxa = static_cast<ULONG> (DeviceModel::metraxa);
constexpr auto ostroII = static_cast<ULONG> (DeviceModel::ostroII);

// Builds the table in the order main prints it. The names double as filter keys there, since main
// matches its argument against them as a substring, so renaming a scenario changes which arguments
// select it.
std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    // The 60000-frame default is set before configure runs, so a scenario can override it, as the
    // steady one does with 120000. Whatever configure leaves alone keeps the value Scenario itself
    // starts with.
    auto add = [&list] (std::string name, auto configure)
    {
        Scenario scenario;
        scenario.name = std::move (name);
        scenario.frames = 60000;
        configure (scenario);
        list.push_back (scenario);
    };

    add ("steady 48k/256", [] (Scenario& s) { s.frames = 120000; });
    // The cast drops the decimals from the name, giving "drift -50 ppm" and not "drift -50.000000
    // ppm".
    for (const double ppm : { 50.0, -50.0, 100.0, -100.0, 200.0, -200.0 })
        add ("drift " + std::to_string (static_cast<int> (ppm)) + " ppm", [ppm] (Scenario& s)
             {
                 s.driftPpm = ppm;
                 // Drift needs time to add up: 50 ppm over 600 s shifts the clocks by 30 ms, and
                 // 200 ppm by 120 ms.
                 s.frames = tenMinutes;
             });
    add ("jitter 2 ms 96k/512", [] (Scenario& s)
         {
             s.sampleRate = 96000.0;
             s.blockSize = 512;
             s.jitterMs = 2.0;
         });
    // The last number of an event is read according to its kind: milliseconds for the pause,
    // blocks for the burst, the new size for a change of block size.
    add ("late frame", [] (Scenario& s) { s.events = { { 20000, ScenarioEvent::Kind::lateFrame, 0 } }; });
    add ("underrun (30 ms pause)", [] (Scenario& s) { s.events = { { 20000, ScenarioEvent::Kind::pause, 30 } }; });
    add ("overrun (40-block burst)", [] (Scenario& s) { s.events = { { 20000, ScenarioEvent::Kind::burst, 40 } }; });
    add ("block size 256 -> 1024", [] (Scenario& s) { s.events = { { 20000, ScenarioEvent::Kind::blockSize, 1024 } }; });
    add ("block size 2048", [] (Scenario& s) { s.blockSize = 2048; });
    add ("block size 32", [] (Scenario& s) { s.blockSize = 32; });
    // At 44.1 kHz a millisecond holds 44.1 samples, so frames cannot all carry the same whole
    // number of words; a block of 441 is exactly 10 ms.
    add ("44.1k framing 44.1k/441", [] (Scenario& s)
         {
             s.sampleRate = 44100.0;
             s.blockSize = 441;
         });
    add ("88.2k/128 +100 ppm", [] (Scenario& s)
         {
             s.sampleRate = 88200.0;
             s.blockSize = 128;
             s.driftPpm = 100.0;
         });
    // Host code and unit are set as a pair wherever re-timing is wanted; the grid and the
    // completion timing below use the same pair.
    add ("re-timing: host 10, Ostro II", [] (Scenario& s)
         {
             s.hostCode = hostReason;
             s.unit = units::UnitConfig::ostroII();
         });
    add ("re-timing +200 ppm", [] (Scenario& s)
         {
             s.hostCode = hostReason;
             s.unit = units::UnitConfig::ostroII();
             s.driftPpm = 200.0;
             s.frames = tenMinutes;
         });
    add ("groups, drift 200 ppm", [] (Scenario& s)
         {
             s.driftPpm = 200.0;
             s.groups = true;
         });
    add ("groups, re-timing +200 ppm", [] (Scenario& s)
         {
             s.hostCode = hostReason;
             s.unit = units::UnitConfig::ostroII();
             s.driftPpm = 200.0;
             s.groups = true;
         });
    return list;
}

// A missing value prints as a dash. Returning text in both overloads lets every such column use a
// string format of fixed width, set or not.
std::string optional (const std::optional<std::uint32_t>& value)
{
    return value ? std::to_string (*value) : std::string ("-");
}

std::string optional (const std::optional<double>& value)
{
    char text[32];
    if (! value)
        return "-";
    std::snprintf (text, sizeof (text), "%.2f", *value);
    return text;
}

/** The completion path alone (ScheduleFrame and the copy) on a context of its own, with the
    plug-in writing 256-word blocks at 48 kHz. */
double completionNanosecondsPerFrame (ULONG hostCode, ULONG model)
{
    auto context = std::make_unique<DEVICE_CONTEXT>();
    auto block = std::make_unique<SharedSyncBlock>();
    std::vector<std::uint8_t> urbMemory (GET_ISO_URB_SIZE (1));
    USHORT packet[QTAVO_PACKET_MAX_WORDS] = {};
    URB_CONTEXT urbContext {};

    // Clearing comes before any field is set, because a later memset would wipe the block pointer
    // and the lock created below.
    std::memset (context.get(), 0, sizeof (DEVICE_CONTEXT));
    std::memset (block.get(), 0, sizeof (SharedSyncBlock));
    context->sharedBlock = block.get();
    WdfSpinLockCreate (WDF_NO_OBJECT_ATTRIBUTES, &context->spinLock);
    urbContext.deviceContext = context.get();
    urbContext.urb = reinterpret_cast<PURB> (urbMemory.data());
    urbContext.packetWords = packet;

    // The fill target and the model each live in both the shared block and the context, so the two
    // copies are set to the same values before the trackers start.
    block->targetFill = 256;
    context->modelIndex = model;
    block->modelIndex = model;
    InterlockedExchange (&context->targetFillCopy, 256);
    WdfSpinLockAcquire (context->spinLock);
    LatencyStateInit (&context->tracking.latencyState, 96, 96, 100, 48, SHARED_RING_MAX_USED);
    DriftTrackerInit (&context->tracking.driftTracker, 96, 96, 100, 48, SHARED_RING_MAX_USED);
    ResetStreamTracking (context.get(), 0);
    WdfSpinLockRelease (context->spinLock);
    block->hostCode = hostCode;

    std::uint32_t written = 0;
    // Plays count frames: tops up the ring as the plug-in would, then has FillNextPacket take one
    // frame. Each call counts from frame 0, so written must be reset along with it; otherwise no
    // block would be written until due caught up with the old total.
    auto frames = [&] (std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::uint64_t due = (static_cast<std::uint64_t> (i) + 1) * 48;
            // Keeps the writer more than 256 and at most 512 words ahead of due. In the first
            // frame due is 48 and the limit 560, so two blocks go in; the third follows in the
            // sixth frame, when due is 288 and the limit 800.
            while (written + 256 <= due + 256 * 2)
            {
                // The running count is masked only for the ring position, so the non-zero word
                // stays at every 100th word across the ring's wrap.
                for (int w = 0; w < 256; ++w)
                    block->ring[(written + w) & SHARED_RING_MASK] = (written + w) % 100 == 0 ? 0xA123 : 0;
                written += 256;
                // The index moves only after the whole block is in the ring, so it never covers
                // words not yet written.
                __atomic_store_n (&block->writeIndex, written & SHARED_RING_MASK, __ATOMIC_SEQ_CST);
            }
            FillNextPacket (&urbContext);
        }
    };

    frames (30000);   // lock first
    written = 0;
    const std::uint32_t measured = 200000;
    block->writeIndex = block->readIndex;
    const auto begin = std::chrono::steady_clock::now();
    frames (measured);
    const auto end = std::chrono::steady_clock::now();
    WdfObjectDelete (context->spinLock);
    // The time spans the whole loop, so the 256-word writes, one every 5.33 frames on average, are
    // part of the figure too.
    return std::chrono::duration<double, std::nano> (end - begin).count() / measured;
}

/** Re-timing against a host whose clock drifts and whose blocks arrive late by up to a jitter:
    underrun and overrun frames and the ticks' peak-to-peak offset, over the run and its last minute,
    for every pair (--retiming-grid [frames]). */
void retimingGrid (std::uint32_t frames)
{
    std::printf ("re-timing, host 10, Ostro II, 48k/256, %u frames: underrun / overrun frames, tick offset p-p (slots)\n", frames);
    std::printf ("%8s %10s %8s %8s %8s %9s %6s\n", "ppm", "jitter ms", "under", "over", "p-p", "p-p last", "relock");
    for (const double ppm : { -200.0, -100.0, 0.0, 100.0, 200.0 })
        for (const double jitterMs : { 0.0, 1.0, 2.0 })
        {
            Scenario scenario;
            scenario.hostCode = hostReason;
            scenario.unit = units::UnitConfig::ostroII();
            scenario.driftPpm = ppm;
            scenario.jitterMs = jitterMs;
            scenario.frames = frames;
            const auto figures = simulation::run (scenario);
            std::optional<double> spread;
            // Only offsetMin is tested, so the simulation must set offsetMax whenever it sets
            // offsetMin. A range from -0.25 to 0.5 gives a spread of 0.75.
            if (figures.offsetMin)
                spread = *figures.offsetMax - *figures.offsetMin;
            std::printf ("%8.0f %10.1f %8u %8u %8s %9s %6u\n", ppm, jitterMs, figures.underrunFrames, figures.overrunFrames,
                         optional (spread).c_str(), optional (figures.offsetLastMinute).c_str(), figures.relocks);
            // Shows each row as soon as its run ends, even when the output goes to a pipe or a
            // file.
            std::fflush (stdout);
        }
}

} // namespace

int main (int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    // The grid replaces the scenario table and the completion timing. Without a frame count each
    // of its 15 runs lasts ten minutes of virtual time.
    if (only == "--retiming-grid")
    {
        retimingGrid (argc > 2 ? static_cast<std::uint32_t> (std::stoul (argv[2])) : tenMinutes);
        return EXIT_SUCCESS;
    }

    // The column widths here must match those of the row format in the loop. Frames to lock can
    // stand under "lock ms" unconverted because a frame is a millisecond.
    std::printf ("%-30s %8s %6s %9s %8s %8s %8s %8s %9s %8s %6s %6s %6s\n", "scenario", "lock ms", "relock", "fill min",
                 "fill max", "off min", "off max", "p-p", "p-p first", "p-p last", "lost", "under", "over");
    struct GroupCount { std::string scenario; std::size_t dropped, sent; };
    std::vector<GroupCount> withGroups;
    for (const auto& scenario : scenarios())
    {
        // An empty filter runs everything; "groups" runs the two scenarios with that word in their
        // names.
        if (! only.empty() && scenario.name.find (only) == std::string::npos)
            continue;
        const auto figures = simulation::run (scenario);
        if (scenario.groups)
            withGroups.push_back ({ scenario.name, figures.groupsDropped, figures.groupsSent });
        std::optional<double> spread;
        if (figures.offsetMin)
            spread = *figures.offsetMax - *figures.offsetMin;
        std::printf ("%-30s %8s %6u %9s %8s %8s %8s %8s %9s %8s %6lld %6u %6u\n", scenario.name.c_str(),
                     optional (figures.framesToLock).c_str(), figures.relocks, optional (figures.lowestFillMin).c_str(),
                     optional (figures.lowestFillMax).c_str(), optional (figures.offsetMin).c_str(),
                     optional (figures.offsetMax).c_str(), optional (spread).c_str(),
                     optional (figures.offsetFirstMinute).c_str(), optional (figures.offsetLastMinute).c_str(),
                     static_cast<long long> (figures.wordsLost),
                     figures.underrunFrames, figures.overrunFrames);
        std::fflush (stdout);
    }

    // The group counts wait until the table is complete, and are left out when the filter selected
    // no scenario with groups.
    if (! withGroups.empty())
    {
        std::printf ("\ngroups the unit dropped (a tempo pair or a song position in every 10 words):\n");
        for (const auto& count : withGroups)
            std::printf ("  %-28s %6zu of %zu\n", count.scenario.c_str(), count.dropped, count.sent);
    }

    // These two timings run whatever the filter, and unlike the table they are measured in real
    // time, so they vary with the machine and its load.
    std::printf ("\ncompletion path per frame (ScheduleFrame + packet copy):\n");
    std::printf ("  plain copy, host 0:          %.0f ns\n", completionNanosecondsPerFrame (0, metraxa));
    std::printf ("  re-timing, host 10, Ostro II: %.0f ns\n",
                 completionNanosecondsPerFrame (hostReason, ostroII));
    return EXIT_SUCCESS;
}
