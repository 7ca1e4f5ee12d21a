// Silence never comes between the words of a tempo or a song position, whether the frame scheduler
// ends a frame, the re-timing spreads a frame's words, or an overrun drops words: the unit would
// drop the whole group.

#include "SchedulerBed.h"

#include "SyncStreamDecoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{

constexpr ULONG hostOther = 0;

/** A group the plug-in's block cut: its first words end the ring, the rest follows with the next block. */
struct CutGroupCase
{
    const char* name;
    std::vector<USHORT> group;
    ULONG cutAfter;               // words of the group in the first block
    SyncStreamDecoder::Event::Kind kind;
};

class CutGroupTest : public ::testing::TestWithParam<std::tuple<CutGroupCase, bool>> {};

/** Writes `words` at the ring's write index, `leadingEmpty` empty words ahead of them. */
void writeWords (SchedulerBed& bed, ULONG leadingEmpty, const std::vector<USHORT>& words)
{
    bed.write (leadingEmpty, leadingEmpty, SYNC_WORD_EMPTY);
    for (const auto word : words)
        bed.write (1, 0, word);
}

TEST_P (CutGroupTest, TheGroupArrivesWholeAndTheStreamKeepsItsPlace)
{
    const auto& [param, hostLate] = GetParam();
    SchedulerBed bed (hostOther, 512);   // room for three blocks at once without an overrun
    SyncStreamDecoder unit;

    // A block cut the group: the first frame would end on its first words, and the ring holds less
    // than a frame beyond them.
    writeWords (bed, 48 - param.cutAfter, param.group);
    writeWords (bed, 68 - 48 - (static_cast<ULONG> (param.group.size()) - param.cutAfter), {});
    auto decision = bed.frame();
    unit.push (std::span<const USHORT> (bed.packet.data(), decision.slots));
    EXPECT_EQ (decision.takeWords, 48u - param.cutAfter) << "the group's first words stay in the ring";

    if (hostLate)
    {
        decision = bed.frame();
        unit.push (std::span<const USHORT> (bed.packet.data(), decision.slots));
        EXPECT_EQ (decision.ringStart, -1) << "the ring ran dry: a frame of silence";
    }

    // Three blocks at once, a filler ending each (ring slots 323, 579, 835): where the words belong.
    for (int block = 0; block < 3; ++block)
        writeWords (bed, 255, { SYNC_WORD_FILLER });
    for (int i = 0; i < 14; ++i)
    {
        decision = bed.frame();
        unit.push (std::span<const USHORT> (bed.packet.data(), decision.slots));
    }

    EXPECT_EQ (unit.malformedWords(), 0u);
    std::vector<std::int64_t> fillers;
    for (const auto& event : unit.events())
        if (event.kind == SyncStreamDecoder::Event::Kind::filler)
            fillers.push_back (event.slot);
    ASSERT_FALSE (unit.events().empty());
    EXPECT_EQ (unit.events().front().kind, param.kind);
    EXPECT_EQ (fillers, (std::vector<std::int64_t> { 323, 579 })) << "back in place: the held words and the silence made up";
    EXPECT_EQ (bed.tracking()->heldGroupWords, 0u);
    EXPECT_EQ (bed.tracking()->searchFrames, 0u) << "no search";
    EXPECT_FALSE (bed.resyncing());
}

const CutGroupCase cutGroups[] = {
    { "Tempo", { 0x7878, 0x7400 }, 1, SyncStreamDecoder::Event::Kind::tempo },
    { "SongPositionAfterOne", { 0xB000, 0xC040, 0xD123 }, 1, SyncStreamDecoder::Event::Kind::songPosition },
    { "SongPositionAfterTwo", { 0xB000, 0xC040, 0xD123 }, 2, SyncStreamDecoder::Event::Kind::songPosition },
};

INSTANTIATE_TEST_SUITE_P (Cases, CutGroupTest, ::testing::Combine (::testing::ValuesIn (cutGroups), ::testing::Bool()),
                          [] (const auto& testCase)
                          {
                              return std::string (std::get<0> (testCase.param).name)
                                     + (std::get<1> (testCase.param) ? "RingRunsDry" : "HostInTime");
                          });

/** A stream with a group in every 10 words and a tick among them, as a host that changes tempo and
    jumps often writes it. */
struct GroupStreamCase
{
    const char* name;
    std::vector<USHORT> group;
    SyncStreamDecoder::Event::Kind kind;
    LONG driftStep;               // the step asked for every 104 frames: +1 stretches, -1 compresses
};

class RetimedGroupTest : public ::testing::TestWithParam<GroupStreamCase> {};

USHORT groupStreamWord (std::uint64_t index, const std::vector<USHORT>& group)
{
    const auto offset = index % 10;
    if (offset < group.size())
        return group[offset];
    if (offset == 6)
        return static_cast<USHORT> (SYNC_WORD_KIND_TICK | (index / 10 * 1237 % SYNC_TICK_PHASE_STEPS));
    return SYNC_WORD_EMPTY;
}

// The re-timing clock and copy frame after frame, as the scheduler runs them for host code 10 and
// an Ostro II: drift steps stretch or compress the frames, and a group's words must stay in
// consecutive slots, inside a frame and across a frame's end.
TEST_P (RetimedGroupTest, EveryGroupArrivesWhole)
{
    const auto& param = GetParam();
    constexpr ULONG slots = 48;
    constexpr int frames = 8000;
    std::vector<USHORT> ring (SHARED_RING_WORDS, SYNC_WORD_EMPTY);
    RETIME_CLOCK clock {};
    std::uint64_t start = 0;
    SyncStreamDecoder unit;

    for (int frame = 0; frame < frames; ++frame)
    {
        for (std::uint64_t index = start; index < start + 2 * slots; ++index)
            ring[index & SHARED_RING_MASK] = groupStreamWord (index, param.group);

        RETIME_CLOCK next {};
        RETIME_TIMING timing {};
        LONG accepted = 0;
        const auto taken = StepFixedPointClock (&clock, &next, &timing, ring.data(), start & SHARED_RING_MASK, SHARED_RING_MASK,
                                                2 * slots, slots, frame % 104 == 103 ? param.driftStep : 0, &accepted);
        ASSERT_NE (taken, 0u) << frame;
        std::array<USHORT, QTAVO_PACKET_MAX_WORDS> packet {};
        const auto words = RetimeWords (&timing, ring.data(), start & SHARED_RING_MASK, SHARED_RING_MASK, taken, slots,
                                        packet.data());
        unit.push (std::span<const USHORT> (packet.data(), words));
        clock = next;
        start += taken;
    }

    const auto groupsSent = static_cast<std::size_t> ((start - param.group.size()) / 10 + 1);
    const auto groupsHeard = std::count_if (unit.events().begin(), unit.events().end(),
                                            [&param] (const auto& event) { return event.kind == param.kind; });
    EXPECT_EQ (unit.malformedWords(), 0u);
    EXPECT_EQ (static_cast<std::size_t> (groupsHeard), groupsSent);
}

const GroupStreamCase groupStreams[] = {
    { "TempoStretched", { 0x7878, 0x7400 }, SyncStreamDecoder::Event::Kind::tempo, 1 },
    { "TempoCompressed", { 0x7878, 0x7400 }, SyncStreamDecoder::Event::Kind::tempo, -1 },
    { "SongPositionStretched", { 0xB000, 0xC040, 0xD123 }, SyncStreamDecoder::Event::Kind::songPosition, 1 },
    { "SongPositionCompressed", { 0xB000, 0xC040, 0xD123 }, SyncStreamDecoder::Event::Kind::songPosition, -1 },
};

INSTANTIATE_TEST_SUITE_P (Cases, RetimedGroupTest, ::testing::ValuesIn (groupStreams),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** An overrun whose drop would cut a group: the excess (60 words over the 2 x 256 + 96 the drop
    leaves) is all fillers but for the group at `at`, so that the packet loses words from its end. */
struct DropCase
{
    const char* name;
    std::vector<USHORT> group;
    ULONG at;                     // ring position of the group's first word
    SyncStreamDecoder::Event::Kind kind;
    bool heard;                   // it goes out whole after the drop, or is lost whole with the words past the packet
};

class OverrunDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P (OverrunDropTest, CutsNoGroup)
{
    const auto& param = GetParam();
    constexpr ULONG targetFill = 256;
    constexpr ULONG excess = 60;
    SchedulerBed bed (hostOther, targetFill);
    Transfer transfer (bed.context.get());
    SyncStreamDecoder unit;

    std::vector<USHORT> words (2 * targetFill + 96 + excess, SYNC_WORD_EMPTY);
    std::fill (words.begin(), words.begin() + excess, static_cast<USHORT> (SYNC_WORD_FILLER));
    std::copy (param.group.begin(), param.group.end(), words.begin() + param.at);
    for (const auto word : words)
        bed.write (1, 0, word);
    // As when a stream starts while the host plays: the tracking starts over, and the first frame
    // finds the ring beyond its limit.
    bed.resetTracking (bed.writeIndex);

    unit.push (std::span<const USHORT> (transfer.fill().words));
    EXPECT_LE (bed.used(), 2 * targetFill + 144) << "the drop brought the ring out of its overrun";
    for (int frame = 0; frame < 3; ++frame)
        unit.push (std::span<const USHORT> (transfer.fill().words));

    EXPECT_EQ (unit.malformedWords(), 0u);
    EXPECT_EQ (std::count_if (unit.events().begin(), unit.events().end(),
                              [&param] (const auto& event) { return event.kind == param.kind; }),
               param.heard ? 1 : 0);
}

const DropCase dropCases[] = {
    { "PacketEndsOnTempoInteger", { 0x7878, 0x7400 }, 47, SyncStreamDecoder::Event::Kind::tempo, false },
    { "PacketEndsOnSongPositionHigh", { 0xB000, 0xC040, 0xD123 }, 47, SyncStreamDecoder::Event::Kind::songPosition, false },
    { "PacketEndsOnSongPositionMid", { 0xB000, 0xC040, 0xD123 }, 46, SyncStreamDecoder::Event::Kind::songPosition, false },
    { "DropEndsOnTempoInteger", { 0x7878, 0x7400 }, 59, SyncStreamDecoder::Event::Kind::tempo, true },
    { "DropEndsOnSongPositionMid", { 0xB000, 0xC040, 0xD123 }, 58, SyncStreamDecoder::Event::Kind::songPosition, true },
};

INSTANTIATE_TEST_SUITE_P (Cases, OverrunDropTest, ::testing::ValuesIn (dropCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
