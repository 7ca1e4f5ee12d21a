// The plug-in may rewrite a ring slot as soon as readIndex has passed it. A writer that keeps the
// ring full, refilling every slot the driver releases at once with the words of its next pass, must
// never get one of those words into a packet meant to carry the slot's earlier word: every word it
// wrote goes out once and in order, whether the scheduler claims a frame's words or an overrun drop
// takes them.

#include "SchedulerBed.h"

#include "WordWatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

constexpr ULONG bigBlock = 4096;   // 2 x 4096 + 144 words are more than the ring holds: a full ring is no overrun
constexpr ULONG noBlock = 0;       // a full ring is always an overrun: only the overrun drop takes words

ULONG load (const std::uint32_t& word)
{
    return __atomic_load_n (&word, __ATOMIC_SEQ_CST);
}

ULONG usedWords (const SharedSyncBlock& block)
{
    return SHARED_RING_USED (load (block.writeIndex) & SHARED_RING_MASK, load (block.readIndex) & SHARED_RING_MASK);
}

/** Keeps the ring full. Word n of its stream reads 1 + n mod 65535: never empty, and a reader that
    knows which word is due can tell which one it got. */
class FullRingWriter
{
public:
    explicit FullRingWriter (SharedSyncBlock& ringBlock) : block (ringBlock) {}

    /** One pass: every free slot gets the next word, then writeIndex is published. */
    void fill()
    {
        const ULONG free = SHARED_RING_MAX_USED - SHARED_RING_USED (writeIndex, load (block.readIndex) & SHARED_RING_MASK);
        if (free == 0)
            return;
        passStarts.push_back (written);
        for (ULONG i = 0; i < free; ++i)
            block.ring[(writeIndex + i) & SHARED_RING_MASK] = wordOf (written++);
        writeIndex = (writeIndex + free) & SHARED_RING_MASK;
        __atomic_store_n (&block.writeIndex, writeIndex, __ATOMIC_SEQ_CST);
    }

    static constexpr std::uint64_t cycle = 65535;

    static USHORT wordOf (std::uint64_t n) { return static_cast<USHORT> (1 + n % cycle); }

    /** The number of the word nearest to word `near` that reads `word`. */
    static std::uint64_t numberOf (USHORT word, std::uint64_t near)
    {
        const std::uint64_t ahead = (word + cycle - 1 - near % cycle) % cycle;
        return ahead < cycle / 2 || near + ahead < cycle ? near + ahead : near + ahead - cycle;
    }

    std::uint64_t wordsWritten() const { return written; }

    std::size_t passOf (std::uint64_t n) const
    {
        return static_cast<std::size_t> (std::upper_bound (passStarts.begin(), passStarts.end(), n) - passStarts.begin()) - 1;
    }

private:
    SharedSyncBlock& block;
    ULONG writeIndex = 0;
    std::uint64_t written = 0;
    std::vector<std::uint64_t> passStarts;   // the first word of each pass
};

/** Follows the words that went out, in frame order: each non-empty one should be the writer's
    next word. One further on means words were skipped; one at or before a word already due was
    sent twice or out of order; one written after its packet's frame began came from a later pass. */
class StreamCheck
{
public:
    static constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();

    explicit StreamCheck (const FullRingWriter& streamWriter) : writer (streamWriter) {}

    /** writtenBefore: how many words the writer had written when the packet's frame began. */
    void receive (const SentPacket& packet, std::uint64_t writtenBefore = unknown)
    {
        std::uint64_t lateHere = 0;
        for (const auto word : packet.words)
        {
            if (word == SYNC_WORD_EMPTY)
                continue;
            const auto got = FullRingWriter::numberOf (word, due);
            if (got >= writtenBefore)
            {
                if (lateHere++ == 0)
                    note (packet.frame, got, "was written after the frame began");
            }
            else if (got != due)
            {
                note (packet.frame, got, "where word " + std::to_string (due) + " of pass "
                                         + std::to_string (writer.passOf (due)) + " was due");
            }
            if (got > due)
                skipped += got - due;
            else if (got < due)
                repeated += 1;
            due = got + 1;
            sent += 1;
        }
        late += lateHere;
    }

    std::uint64_t sent = 0;
    std::uint64_t skipped = 0;       // words that never went out
    std::uint64_t repeated = 0;      // words that went out again, or after later ones
    std::uint64_t late = 0;          // words of a pass written after their packet's frame began
    std::string jumps;               // the first few of all three

private:
    void note (ULONG frame, std::uint64_t got, const std::string& what)
    {
        if (++noted <= 5)
            jumps += "frame " + std::to_string (frame) + ": word " + std::to_string (got) + " of pass "
                     + std::to_string (writer.passOf (got)) + " " + what + "\n";
    }

    const FullRingWriter& writer;
    std::uint64_t due = 0;
    int noted = 0;
};

struct RefillCase
{
    const char* name;
    ULONG targetFill;
    bool dropsWords;
};

class RingRefillTest : public ::testing::TestWithParam<RefillCase> {};

// Frame after frame on one thread; the writer refills the released slots from inside the driver's
// own write of readIndex, before the driver's next instruction.
TEST_P (RingRefillTest, AWriterRefillingAtOnceNeverReachesAPacket)
{
    SchedulerBed bed (0, GetParam().targetFill);
    FullRingWriter writer (*bed.block);
    Transfer transfer (bed.context.get());
    StreamCheck check (writer);
    writer.fill();
    kmdf::WordWatch watch (&bed.block->readIndex, nullptr, [&writer] { writer.fill(); });

    constexpr std::uint64_t frames = 1000;
    for (std::uint64_t frame = 0; frame < frames; ++frame)
    {
        const auto writtenBefore = writer.wordsWritten();
        check.receive (transfer.fill(), writtenBefore);
    }

    EXPECT_EQ (check.late, 0u) << check.jumps;
    EXPECT_EQ (check.repeated, 0u) << check.jumps;
    if (! GetParam().dropsWords)
    {
        EXPECT_EQ (check.skipped, 0u) << check.jumps;
    }
    EXPECT_GE (check.sent, frames * 47);
}

INSTANTIATE_TEST_SUITE_P (Cases, RingRefillTest,
                          ::testing::Values (RefillCase { "ScheduledClaim", bigBlock, false },
                                             RefillCase { "OverrunDrop", noBlock, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Completions on several processors at once, the writer on another. Under the thread sanitizer a
// word read from a slot that the writer was already free to rewrite is a data race.
TEST (RingRefillRaceTest, ConcurrentCompletionsSendEveryWordOnceInOrder)
{
    constexpr unsigned completionThreads = 4;
    constexpr std::uint64_t framesEach = 2000;
    SchedulerBed bed (0, bigBlock);
    FullRingWriter writer (*bed.block);
    writer.fill();

    std::vector<std::vector<SentPacket>> sent (completionThreads);
    std::atomic<bool> done { false };
    std::thread writing ([&writer, &done]
                         {
                             while (! done)
                                 writer.fill();
                         });
    {
        std::vector<std::jthread> completions;
        for (auto& packets : sent)
            completions.emplace_back ([&bed, &packets]
                                      {
                                          Transfer transfer (bed.context.get());
                                          for (std::uint64_t i = 0; i < framesEach; ++i)
                                          {
                                              // An underrun would reset the tracking, whose search skips words on purpose.
                                              while (usedWords (*bed.block) < 1000)
                                                  std::this_thread::yield();
                                              packets.push_back (transfer.fill());
                                          }
                                      });
    }
    done = true;
    writing.join();

    std::vector<SentPacket> inFrameOrder;
    for (auto& packets : sent)
        inFrameOrder.insert (inFrameOrder.end(), packets.begin(), packets.end());
    std::sort (inFrameOrder.begin(), inFrameOrder.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
    StreamCheck check (writer);
    for (const auto& packet : inFrameOrder)
        check.receive (packet);

    EXPECT_EQ (check.repeated, 0u) << check.jumps;
    EXPECT_EQ (check.skipped, 0u) << check.jumps;
    EXPECT_GE (check.sent, completionThreads * framesEach * 47);
}

// A client may move readIndex between the copy and the publication of a claim: the exchange fails,
// and the packet is built again from where readIndex now stands instead of going out as copied.
TEST (RingClaimTest, AClaimLostToAMovedReadIndexIsCopiedAgainFromThere)
{
    SchedulerBed bed (0, bigBlock);
    FullRingWriter writer (*bed.block);
    Transfer transfer (bed.context.get());
    StreamCheck check (writer);
    writer.fill();
    bool moved = false;
    kmdf::WordWatch watch (&bed.block->readIndex, [&bed, &moved]
                           {
                               if (! std::exchange (moved, true))
                                   bed.block->readIndex += 5;
                           },
                           nullptr);

    check.receive (transfer.fill());

    EXPECT_TRUE (moved);
    EXPECT_EQ (check.skipped, 5u) << check.jumps;
    EXPECT_EQ (check.repeated, 0u) << check.jumps;
    EXPECT_GE (check.sent, 47u);
}

// A client that moves readIndex before every publication gets silence: the completion gives up
// after a few attempts instead of spinning (the client here stops after 1000, to end a spin).
TEST (RingClaimTest, AClientRewritingReadIndexEveryTimeGetsSilenceNotASpin)
{
    SchedulerBed bed (0, bigBlock);
    FullRingWriter writer (*bed.block);
    Transfer transfer (bed.context.get());
    writer.fill();
    int attempts = 0;
    kmdf::WordWatch watch (&bed.block->readIndex, [&bed, &attempts]
                           {
                               if (++attempts < 1000)
                                   bed.block->readIndex = (bed.block->readIndex + 1) & SHARED_RING_MASK;
                           },
                           nullptr);

    const auto packet = transfer.fill();

    EXPECT_LT (attempts, 1000);
    EXPECT_EQ (packet.words, std::vector<USHORT> (48, SYNC_WORD_EMPTY));
}

struct RetimedClaimCase
{
    const char* name;
    ULONG clientSkip;        // words a client moves readIndex on before the publication
    bool staysRetimed;
};

class RetimedClaimTest : public ::testing::TestWithParam<RetimedClaimCase> {};

// The re-timing clock stepped over the words at the read index it was scheduled from: words claimed
// from anywhere else go out with a plain copy, and the tracking starts over.
TEST_P (RetimedClaimTest, IsRetimedOnlyFromTheIndexItWasScheduledFrom)
{
    SchedulerBed bed (static_cast<ULONG> (DeviceHostCode::reason));
    bed.context->modelIndex = static_cast<ULONG> (DeviceModel::ostroII);
    for (ULONG i = 0; i < 400; ++i)
        bed.block->ring[i] = FullRingWriter::wordOf (i);
    bed.block->writeIndex = 400;
    bool moved = false;
    kmdf::WordWatch watch (&bed.block->readIndex, [&bed, &moved]
                           {
                               if (! std::exchange (moved, true))
                                   bed.block->readIndex += GetParam().clientSkip;
                           },
                           nullptr);

    const auto decision = bed.frame();

    EXPECT_EQ (decision.ringStart, static_cast<LONG> (GetParam().clientSkip));
    EXPECT_EQ (decision.retimeSpan != 0, GetParam().staysRetimed);
    EXPECT_EQ (bed.resyncing(), ! GetParam().staysRetimed);
    EXPECT_EQ (bed.packet[0], FullRingWriter::wordOf (GetParam().clientSkip));
}

INSTANTIATE_TEST_SUITE_P (Cases, RetimedClaimTest,
                          ::testing::Values (RetimedClaimCase { "ClaimedWhereScheduled", 0, true },
                                             RetimedClaimCase { "ClaimLostToAMovedReadIndex", 5, false }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

struct BoundModelCase
{
    const char* name;
    DeviceModel bound;       // the unit the driver read at binding
    DeviceModel scribbled;   // what a client wrote over the block's copy of it
    bool retimed;
};

class BoundModelTest : public ::testing::TestWithParam<BoundModelCase> {};

// Whether a frame is re-timed follows the unit bound, whatever a client writes into the block.
TEST_P (BoundModelTest, ReTimesByTheUnitBoundNotTheBlocksCopy)
{
    SchedulerBed bed (static_cast<ULONG> (DeviceHostCode::reason));
    bed.context->modelIndex = static_cast<ULONG> (GetParam().bound);
    bed.block->modelIndex = static_cast<ULONG> (GetParam().scribbled);
    for (ULONG i = 0; i < 400; ++i)
        bed.block->ring[i] = FullRingWriter::wordOf (i);
    bed.block->writeIndex = 400;

    EXPECT_EQ (bed.frame().retimeSpan != 0, GetParam().retimed);
}

INSTANTIATE_TEST_SUITE_P (Cases, BoundModelTest,
                          ::testing::Values (BoundModelCase { "OstroIIUnderAMetraxasIndex", DeviceModel::ostroII, DeviceModel::metraxa, true },
                                             BoundModelCase { "MetraxaUnderAnOstroIIsIndex", DeviceModel::metraxa, DeviceModel::ostroII, false }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
