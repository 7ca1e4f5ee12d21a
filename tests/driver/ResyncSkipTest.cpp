// After a tracking reset the search skips words to bring the fill down. A host that plays on
// through the reset (a claim again, a late frame) has its ticks among them: they go out squeezed,
// never dropped.

#include "SchedulerBed.h"

#include <string>

namespace
{

constexpr ULONG hostWithoutRequests = 0;   // no block-size episodes

struct SkipCase
{
    const char* name;
    ULONG tickSpacing;         // a tick every this many ring words; 0: silence only
    LONG correction;           // the search's correction, negative: words to skip
    int framesToApply;         // frames until the whole correction went out; 0: none of it can
};

class ResyncSkipTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P (ResyncSkipTest, TheSkippedWordsGoOutSqueezedAndNoneIsLost)
{
    const auto& param = GetParam();
    SchedulerBed bed (hostWithoutRequests, 256);
    constexpr ULONG ringWords = 624;   // below the overrun limit of 2 x 256 + 144

    for (ULONG i = 0; i < ringWords; ++i)
        bed.write (1, 0, param.tickSpacing != 0 && i % param.tickSpacing == 0 ? static_cast<USHORT> (0xA000u | (i & 0xFFFu)) : SYNC_WORD_EMPTY);
    bed.resetTracking (bed.writeIndex);
    auto& search = bed.tracking()->latencyState;
    search.state = SearchCorrecting;
    search.correction = param.correction;

    ULONG sent = 0;
    ULONG taken = 0;
    int frames = 0;
    for (; frames < 8 && search.correction != 0; ++frames)
    {
        const auto decision = bed.frame();
        ASSERT_NE (decision.ringStart, -1) << "frame " << frames;
        for (ULONG slot = 0; slot < decision.slots; ++slot)
            sent += bed.packet[slot] != SYNC_WORD_EMPTY ? 1u : 0u;
        taken += decision.takeWords;
    }

    ULONG written = 0;
    for (ULONG i = 0; i < taken; ++i)
        written += bed.block->ring[i] != SYNC_WORD_EMPTY ? 1u : 0u;
    EXPECT_EQ (sent, written) << "every tick taken goes out";
    if (param.framesToApply > 0)
    {
        EXPECT_EQ (search.correction, 0);
        EXPECT_EQ (frames, param.framesToApply);
    }
    else
    {
        EXPECT_EQ (search.correction, param.correction) << "the frames carry their own words, and the skip waits";
    }
    EXPECT_TRUE (bed.resyncing());
}

const SkipCase skips[] = {
    { "SilenceAtOnce", 0, -320, 1 },               // a stream's start: the plug-in holds its words back
    { "SparseTicksAtOnce", 8, -320, 1 },           // 46 ticks in the 368 words: one packet holds them
    { "DenseTicksOverFrames", 4, -320, 3 },        // 92 ticks: 144 words beyond the slots, twice, then the rest
    { "NothingToSqueeze", 1, -96, 0 },
};

INSTANTIATE_TEST_SUITE_P (Cases, ResyncSkipTest, ::testing::ValuesIn (skips),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
