// The frame scheduler never lets silence come between the words of a tempo or a song position:
// the unit would drop the whole group.

#include "SchedulerBed.h"

#include "SyncStreamDecoder.h"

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

} // namespace
