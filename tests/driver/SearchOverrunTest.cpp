// A fill above the overrun limit (2 x targetFill + 144) while the search after a tracking reset
// runs: where the search measures over windows it is a peak of a jittery host on a level the
// search is still setting, and the frame takes its words as any other; before a window is under
// way, or with no room left for the host's next block, it stays an overrun.

#include "SchedulerBed.h"

#include <string>

namespace
{

constexpr ULONG blockWords = 128;                          // the overrun limit is 400 words
constexpr ULONG peakFill = 2 * blockWords + 144 + 16;      // a block caught up with the next one

struct HighFillCase
{
    const char* name;
    SEARCH_STATE state;
    ULONG windowFrames;      // frames of the window under way
    ULONG fill;
    bool overrun;
};

class SearchOverrunTest : public ::testing::TestWithParam<HighFillCase> {};

TEST_P (SearchOverrunTest, AWindowUnderWaySteersAHighFillItself)
{
    const auto& param = GetParam();
    SchedulerBed bed (0, blockWords);
    bed.resetTracking (bed.writeIndex);
    auto& search = bed.tracking()->latencyState;
    search.state = param.state;
    search.winFrames = param.windowFrames;
    search.winWrites = param.windowFrames > 0 ? 3 : 0;
    search.winMinUsed = param.windowFrames > 0 ? 120 : TRACKING_NONE;
    search.correction = param.state == SearchWindowCorrecting ? 96 : 0;   // more than one frame takes
    bed.write (param.fill);

    const auto decision = bed.frame();

    EXPECT_EQ (decision.mode, param.overrun ? FrameModeOverrun : FrameModeNormal);
    EXPECT_EQ (decision.ringStart == -1, param.overrun);   // an overrun leaves the words to the drop
    EXPECT_TRUE (bed.resyncing());
    if (param.overrun)
    {
        EXPECT_EQ (search.winFrames, 0u);
    }
    else
    {
        EXPECT_EQ (search.state, param.state);                 // the measurement goes on
        EXPECT_GE (search.winFrames, param.windowFrames);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, SearchOverrunTest,
    ::testing::Values (HighFillCase { "AWindowUnderWay", SearchWindow, 200, peakFill, false },
                       HighFillCase { "AWindowCorrecting", SearchWindowCorrecting, 0, peakFill, false },
                       HighFillCase { "AConfirmingWindowJustAfterItsCorrection", SearchWindowConfirming, 0, peakFill, false },
                       HighFillCase { "Verifying", SearchVerifying, 200, peakFill, false },
                       HighFillCase { "AWindowNotYetUnderWay", SearchWindow, 0, peakFill, true },
                       HighFillCase { "MeasuringPeriods", SearchMeasuring, 0, peakFill, true },
                       HighFillCase { "NoRoomForTheNextBlock", SearchWindow, 200, SHARED_RING_MAX_USED - blockWords + 1, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
