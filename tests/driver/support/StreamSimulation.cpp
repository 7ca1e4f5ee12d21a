/*
 * Plays one scenario in virtual time, one USB frame per turn of the loop: a model of the plug-in
 * writes sync words into the ring it shares with the driver, a virtual bus carries them to a
 * simulated unit, and the figures compare what was written with what arrived. Within a frame the
 * order is fixed: events, blocks that are due, a look at the fill, one bus frame, then the
 * driver's resyncing flag. After the loop the bus drains, the ring's remainder is counted before
 * the stream stops, and ticks are paired from the newest back to the lock.
 */
#include "StreamSimulation.h"

#include "Bus.h"
#include "Host.h"
#include "Unit.h"

#include "QTavoProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <random>

extern "C" DRIVER_INITIALIZE DriverEntry;

namespace simulation
{
namespace
{

constexpr std::uint32_t drainFrames = 64;   // enough for every packet in flight to arrive

// Multiples of 11025 count: 44100 and 88200 leave no remainder, while 48000 leaves 3900.
bool is44kFamily (double sampleRate)
{
    return std::fmod (sampleRate, 11025.0) == 0.0;
}

// Words written and not yet read. Both indexes are loaded afresh on each call, so a result holds
// only until either side moves its index.
std::uint32_t used (const SharedSyncBlock& block)
{
    return SHARED_RING_USED (__atomic_load_n (&block.writeIndex, __ATOMIC_SEQ_CST),
                             __atomic_load_n (&block.readIndex, __ATOMIC_SEQ_CST) & SHARED_RING_MASK);
}

/** The plug-in: produces one word per base-rate sample, queues them, and copies a whole block into
    the shared ring when there is room, as the audio thread does. */
class PluginSide
{
public:
    // At least 2 words between ticks: 0 would make the modulo in nextWord undefined, and 1 would
    // turn every word into a tick and leave no place for the filler.
    PluginSide (SharedSyncBlock& sharedBlock, const Scenario& scenario, std::uint32_t rateMultiple)
        : block (sharedBlock), ticksEvery (std::max<std::uint32_t> (scenario.ticksEvery, 2)), multiple (rateMultiple),
          groups (scenario.groups)
    {
    }

    // Converts host samples to base-rate words: 256 samples at 96 kHz, multiple 2, are 128 words.
    // A block smaller than the multiple still gives one word.
    void setBlockSize (std::uint32_t hostSamples)
    {
        wordsPerBlock = std::max<std::uint32_t> (hostSamples / multiple, 1);
        __atomic_store_n (&block.targetFill, wordsPerBlock, __ATOMIC_SEQ_CST);
    }

    /** One block; false when the ring had no room and the words stay queued. */
    bool deliverBlock (std::uint32_t frame)
    {
        // The words are produced before the room is checked, because the audio clock runs on when
        // the ring is full. What doesn't fit waits here in order and goes out ahead of later
        // words.
        for (std::uint32_t i = 0; i < wordsPerBlock; ++i)
            queued.push_back (nextWord (frame));

        __atomic_store_n (&block.targetFill, wordsPerBlock, __ATOMIC_SEQ_CST);
        const auto fill = used (block);
        // All or nothing: the room has to hold the whole queue, earlier leftovers included. With
        // one block of 128 words left over, the next delivery needs 256 free places.
        if (SHARED_RING_MAX_USED - fill < queued.size())
            return false;

        auto write = __atomic_load_n (&block.writeIndex, __ATOMIC_SEQ_CST) & SHARED_RING_MASK;
        for (const auto word : queued)
        {
            block.ring[write] = word;
            write = (write + 1) & SHARED_RING_MASK;
        }
        wordsInRing += queued.size();
        queued.clear();
        // Stored only once the words are in place, since a reader that goes by this index would
        // otherwise take slots not yet filled.
        __atomic_store_n (&block.writeIndex, write, __ATOMIC_SEQ_CST);
        return true;
    }

    /** Groups begin with the next word that opens a pair of 10-word runs. */
    void startGroups()
    {
        // Takes effect once, on the first call. Rounding up to a multiple of 20 makes a tempo run
        // come first: with 41 words produced the groups start at word 60, with 40 at word 40
        // itself. Words already queued are left as they are.
        if (groups && groupsFrom == noGroups)
            groupsFrom = (produced + 19) / 20 * 20;
    }

    // A tick as it was produced, the reference its arrival is measured against. The frame is that
    // of production, even if a full ring held the word back longer.
    struct TickWritten
    {
        std::uint64_t wordIndex;
        int phase;
        std::uint32_t frame;
    };

    std::vector<TickWritten> ticks;
    std::int64_t nonEmptyWritten = 0;
    std::uint64_t wordsInRing = 0;           // copied into the ring so far
    std::vector<std::uint64_t> groupEnds;    // index of each group's last word

private:
    // A tick wins over a filler, a filler over a group word. With ticksEvery 100, words 0 and 100
    // are ticks and word 50 is a filler. Groups stay whole only if ticksEvery keeps both off
    // places 3 to 5 of each ten: a multiple of 20 does, while 10 would put a filler on the last
    // word of a song position.
    std::uint16_t nextWord (std::uint32_t frame)
    {
        const auto index = produced++;
        if (index % ticksEvery == 0)
        {
            // Each tick moves the phase on by 37 steps, so ticks land at varied places within a
            // slot: word 300 at ticksEvery 100 is tick 3, phase 111 before the modulo. The modulo
            // keeps the phase clear of the kind bits it is joined to.
            const int phase = static_cast<int> ((index / ticksEvery * 37) % SYNC_TICK_PHASE_STEPS);
            ticks.push_back ({ index, phase, frame });
            ++nonEmptyWritten;
            return static_cast<std::uint16_t> (SYNC_WORD_KIND_TICK | phase);
        }
        if (index % ticksEvery == ticksEvery / 2)
        {
            ++nonEmptyWritten;
            return SYNC_WORD_FILLER;
        }
        if (index >= groupsFrom)
            return groupWord (index);
        return SYNC_WORD_EMPTY;
    }

    /** Words 3 on of every 10: a tempo pair, then a song position in the next 10. */
    std::uint16_t groupWord (std::uint64_t index)
    {
        static constexpr std::uint16_t tempo[] { SYNC_WORD_TEMPO_INTEGER | 120, SYNC_WORD_TEMPO_FRACTION | 1024 };
        static constexpr std::uint16_t position[] { SYNC_WORD_SONG_POSITION_HIGH, SYNC_WORD_SONG_POSITION_MID | 0x40,
                                                    SYNC_WORD_SONG_POSITION_LOW | 0x123 };
        // Tens alternate between the two groups. From word 60, words 63 and 64 hold the tempo pair
        // and 73 to 75 the song position.
        const auto offset = index % 10;
        const bool isTempo = index / 10 % 2 == 0;
        const auto length = isTempo ? std::size (tempo) : std::size (position);
        if (offset < 3 || offset >= 3 + length)
            return SYNC_WORD_EMPTY;
        // The last word of the group: place 4 for the pair, place 5 for the three-word position.
        // Indexes are appended in rising order, which the binary search in run relies on.
        if (offset == 2 + length)
            groupEnds.push_back (index);
        ++nonEmptyWritten;
        return isTempo ? tempo[offset - 3] : position[offset - 3];
    }

    SharedSyncBlock& block;
    std::uint32_t ticksEvery;
    std::uint32_t multiple;
    bool groups;
    // The largest index stands for "not started", so the comparison in nextWord holds groups back
    // until startGroups sets a real one.
    static constexpr std::uint64_t noGroups = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t groupsFrom = noGroups;             // the first word of the first group
    std::uint32_t wordsPerBlock = 1;
    // Never reset, so tick spacing and word indexes run on unbroken through block size changes and
    // full rings.
    std::uint64_t produced = 0;
    std::vector<std::uint16_t> queued;
};

// Both ends are set by the first add, so testing low alone tells whether there is a value. The
// spread of a single value is 0, that of none is empty.
struct OffsetRange
{
    std::optional<double> low, high;

    void add (double value)
    {
        low = low ? std::min (*low, value) : value;
        high = high ? std::max (*high, value) : value;
    }
    std::optional<double> spread() const { return low ? std::optional<double> (*high - *low) : std::nullopt; }
};

} // namespace

Figures run (const Scenario& scenario)
{
    Figures figures;

    const bool family44k = is44kFamily (scenario.sampleRate);
    const double baseRate = family44k ? 44100.0 : 48000.0;
    // 96000 gives 2 and 192000 gives 4; a rate below the base still gives 1, as setBlockSize
    // divides by it.
    const auto multiple = static_cast<std::uint32_t> (std::max (1.0, std::round (scenario.sampleRate / baseRate)));
    const double clockRatio = 1.0 + scenario.driftPpm * 1e-6;

    auto bus = usb::Bus::createVirtual (1000, 2);
    kmdf::Host host (*bus);
    auto unit = std::make_shared<units::Unit> (scenario.unit);
    auto usbDevice = bus->attach (unit);
    auto& process = host.createProcess ("plugin");
    host.loadDriver (DriverEntry);
    const auto binding = host.plugIn (usbDevice, QTAVO_STREAM_INTERFACE);
    // Without a bound device nothing can run, and the figures keep their defaults, with
    // framesToLock empty.
    if (binding.device == nullptr)
        return figures;

    const auto handle = host.open (process, *binding.device, FILE_READ_DATA | FILE_WRITE_DATA).handle;
    const auto mapped = host.deviceIoControl (process, handle, IOCTL_MAP_SHARED_BLOCK, {}, 8);
    // The request answers with the block's address as raw bytes. They are copied out because a
    // byte buffer promises no alignment for a 64-bit read.
    std::uint64_t address = 0;
    std::memcpy (&address, mapped.output.data(), std::min<std::size_t> (8, mapped.output.size()));
    auto& block = *reinterpret_cast<SharedSyncBlock*> (address);

    PluginSide plugin (block, scenario, multiple);
    plugin.setBlockSize (scenario.blockSize);

    std::uint32_t framing = family44k ? QTAVO_FRAMING_44K1 : QTAVO_FRAMING_48K;
    std::vector<std::uint8_t> framingBytes (4);
    std::memcpy (framingBytes.data(), &framing, 4);
    host.deviceIoControl (process, handle, IOCTL_START_STREAM, framingBytes, 4);
    __atomic_store_n (&block.hostCode, scenario.hostCode, __ATOMIC_SEQ_CST);

    // Seeded from the scenario, so the same scenario draws the same jitter again.
    std::mt19937 random (scenario.seed);
    std::uniform_real_distribution<double> jitter (0.0, scenario.jitterMs);

    std::uint32_t blockSize = scenario.blockSize;
    // A frame lasts a millisecond: 256 samples at 48 kHz without drift fall due after 5.33 frames.
    // A positive drift shortens that.
    double nextBlockDue = blockSize / (scenario.sampleRate * clockRatio) * 1000.0;   // frames since start
    double pausedUntil = 0.0;
    std::uint32_t burstBlocks = 0;
    bool locked = false;
    // Starts as true so that the wait for the first lock counts neither as a relock nor in the
    // fill figures.
    bool resyncing = true;
    std::optional<std::uint32_t> lockFrame;
    std::uint32_t fillSeenByDriver = 0;

    for (std::uint32_t frame = 0; frame < scenario.frames; ++frame)
    {
        // The whole list is searched in each frame, so events need no order; those of the same
        // frame apply in list order, before that frame's blocks.
        for (const auto& event : scenario.events)
        {
            if (event.frame != frame)
                continue;
            switch (event.kind)
            {
                case ScenarioEvent::Kind::blockSize:
                    blockSize = event.value;
                    // nextBlockDue stays as it is: the pending block keeps its time, and the new
                    // size spaces the ones after it.
                    plugin.setBlockSize (blockSize);
                    break;
                // nextBlockDue stands still during the pause, so the blocks missed are overdue
                // when it ends.
                case ScenarioEvent::Kind::pause:     pausedUntil = frame + event.value; break;
                case ScenarioEvent::Kind::burst:     burstBlocks += event.value; break;
                case ScenarioEvent::Kind::lateFrame:
                    usbDevice->injectFault (QTAVO_STREAM_ENDPOINT, { USBD_STATUS_ISO_NOT_ACCESSED_LATE, std::nullopt,
                                                                     USBD_STATUS_ISO_NOT_ACCESSED_LATE });
                    break;
            }
        }

        // Blocks whose audio is complete by the end of this frame, each a little late by jitter.
        const double blockFrames = blockSize / (scenario.sampleRate * clockRatio) * 1000.0;
        // Jitter is drawn again at each test, so a block held back in one frame gets a new draw in
        // the next. Without jitter, a block due at 5.33 goes out in frame 5, which ends at 6.
        while (frame + 1 >= pausedUntil && (nextBlockDue + jitter (random) <= frame + 1.0 || burstBlocks > 0))
        {
            // Jitter is never negative, so a block ahead of its due time can only come from a
            // burst. That keeps burstBlocks from dropping below zero, and leaves the regular
            // schedule untouched by extra blocks.
            const bool extra = nextBlockDue > frame + 1.0;
            // deliverBlock has to stand first in the condition: blocks must flow before the lock
            // too, or there would be nothing to lock to.
            if (plugin.deliverBlock (frame) && locked && ! resyncing)
            {
                // The lowest fill the driver saw since the previous write: the one of the last frame.
                figures.lowestFillMin = std::min (figures.lowestFillMin.value_or (fillSeenByDriver), fillSeenByDriver);
                figures.lowestFillMax = std::max (figures.lowestFillMax.value_or (fillSeenByDriver), fillSeenByDriver);
            }
            if (extra)
                --burstBlocks;
            else
                nextBlockDue += blockFrames;
        }

        // Taken after the blocks and before the bus moves, so it is the fill the driver meets in
        // this frame.
        const auto fill = used (block);
        fillSeenByDriver = fill;
        const auto targetFill = __atomic_load_n (&block.targetFill, __ATOMIC_SEQ_CST);
        if (locked && ! resyncing)
        {
            // 48 words are one frame in 48 kHz framing. Overrun depends on the current target:
            // with 256 words the limit is 656.
            figures.underrunFrames += fill < 48 ? 1 : 0;
            figures.overrunFrames += fill > 2 * targetFill + 144 ? 1 : 0;
        }

        bus->advanceFrames (1);

        const bool nowResyncing = __atomic_load_n (&block.resyncing, __ATOMIC_SEQ_CST) != 0;
        // Only the first lock is recorded, as the number of frames completed by then; later
        // returns to 0 change no lock figure.
        if (! nowResyncing && ! locked)
        {
            locked = true;
            lockFrame = frame + 1;
            plugin.startGroups();
        }
        // Counts the change from 0 to 1, not the frames spent resyncing, so the previous state may
        // be overwritten only after this test.
        if (locked && nowResyncing && ! resyncing)
            ++figures.relocks;
        resyncing = nowResyncing;
    }
    figures.framesToLock = lockFrame;

    bus->advanceFrames (drainFrames);

    // Words still in the ring never left it: they are neither sent nor lost.
    std::int64_t nonEmptyInRing = 0;
    std::size_t ticksInRing = 0;
    // The ring is first in, first out: with 10000 words copied and 128 still inside, exactly words
    // 0 to 9871 have left.
    const auto wordsLeftRing = plugin.wordsInRing - used (block);
    {
        const auto write = __atomic_load_n (&block.writeIndex, __ATOMIC_SEQ_CST) & SHARED_RING_MASK;
        for (auto read = __atomic_load_n (&block.readIndex, __ATOMIC_SEQ_CST) & SHARED_RING_MASK; read != write;
             read = (read + 1) & SHARED_RING_MASK)
        {
            nonEmptyInRing += block.ring[read] != SYNC_WORD_EMPTY ? 1 : 0;
            ticksInRing += SYNC_WORD_IS_TICK (block.ring[read]) ? 1 : 0;
        }
    }

    host.deviceIoControl (process, handle, IOCTL_STOP_STREAM, {}, 0);
    host.closeHandle (process, handle);
    bus->settle();

    figures.words = unit->sink().words();
    std::int64_t nonEmptyArrived = 0;
    for (const auto& word : figures.words)
        nonEmptyArrived += word.value != SYNC_WORD_EMPTY ? 1 : 0;
    // For example, 200 written, 190 arrived and 4 still in the ring make 6 lost.
    figures.wordsLost = plugin.nonEmptyWritten - nonEmptyArrived - nonEmptyInRing;

    // Ticks are matched from the end: the last one that left the ring is the last one that arrived.
    std::vector<SyncStreamDecoder::Event> arrived;
    const auto events = unit->sink().events();
    for (const auto& event : events)
        if (event.kind == SyncStreamDecoder::Event::Kind::tick)
            arrived.push_back (event);
    // The minimum keeps the unsigned subtraction from wrapping.
    const auto sent = plugin.ticks.size() - std::min (ticksInRing, plugin.ticks.size());
    figures.ticksWritten = plugin.ticks.size();
    figures.ticksArrived = arrived.size();

    // A group counts once its last word has left. With ends at 64, 75 and 84 and 75 words gone,
    // word 75 is still inside, so one group was sent.
    figures.groupsSent = static_cast<std::size_t> (
        std::lower_bound (plugin.groupEnds.begin(), plugin.groupEnds.end(), wordsLeftRing) - plugin.groupEnds.begin());
    const auto groupsHeard = static_cast<std::size_t> (std::count_if (events.begin(), events.end(), [] (const auto& event) {
        return event.kind == SyncStreamDecoder::Event::Kind::tempo || event.kind == SyncStreamDecoder::Event::Kind::songPosition;
    }));
    figures.groupsDropped = figures.groupsSent - std::min (groupsHeard, figures.groupsSent);

    // Nominal slots before a frame since the first packet; in 44.1 kHz framing frames ending in 9 carry 45.
    const auto firstFrame = figures.words.empty() ? 0u : figures.words.front().frame;
    // The frame must not precede firstFrame, as the difference is unsigned. In 44.1 kHz framing,
    // frame 12 after a first frame 5 starts at 7 * 44 + 1 = 309, the extra slot being that of
    // frame 9.
    auto frameStartSlot = [&] (std::uint32_t frame)
    {
        const auto frames = static_cast<double> (frame - firstFrame);
        return family44k ? frames * 44.0 + (frame / 10 - firstFrame / 10) : frames * 48.0;
    };
    OffsetRange all, firstMinute, lastMinute;
    const auto matched = std::min (sent, arrived.size());
    for (std::size_t j = 0; j < matched; ++j)
    {
        const auto& written = plugin.ticks[sent - 1 - j];
        const auto& received = arrived[arrived.size() - 1 - j];
        // The walk goes back in time, so the first tick from before the lock ends it. Without a
        // lock no offset is taken.
        if (! lockFrame || written.frame < *lockFrame)
            break;
        // Dividing by the ratio turns audio-clock words into USB slots: word 10000 with phase 2048
        // at 100 ppm belongs at about slot 9999.5.
        const double ideal = (static_cast<double> (written.wordIndex) + written.phase / 4096.0) / clockRatio;
        // The unit plays each packet during its frame: a word's time is its frame's start plus its place.
        if (received.slot < 0 || static_cast<std::size_t> (received.slot) >= figures.words.size())
            continue;
        const auto& word = figures.words[static_cast<std::size_t> (received.slot)];
        const double arrival = frameStartSlot (word.frame) + word.position + received.phase / 4096.0;
        const double offset = arrival - ideal;
        all.add (offset);
        // 60000 frames are a minute, the first one counted from the lock. The test for the last
        // minute adds rather than subtracts, so a run shorter than a minute can't wrap and falls
        // wholly inside it.
        if (written.frame < *lockFrame + 60000)
            firstMinute.add (offset);
        if (written.frame + 60000 >= scenario.frames)
            lastMinute.add (offset);
    }
    figures.offsetMin = all.low;
    figures.offsetMax = all.high;
    figures.offsetFirstMinute = firstMinute.spread();
    figures.offsetLastMinute = lastMinute.spread();
    return figures;
}

} // namespace simulation
