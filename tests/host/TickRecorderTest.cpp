#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TickComparison.h"
#include "tools/host/TickRecorder.h"

namespace
{
    /** A tick record written to a file of its own and read back once the recorder is done. */
    class TickRecorderTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            char name[] = "/tmp/qtavo-tick-record-XXXXXX";
            ASSERT_NE (::mkdtemp (name), nullptr);
            folder = name;
        }

        void TearDown() override   { std::filesystem::remove_all (folder); }

        template <typename Record>
        std::string recorded (Record record)
        {
            const auto path = folder + "/ticks.txt";
            {
                TickRecorder recorder (path);
                recorder.prepared (48000.0);
                recorder.started();
                record (recorder);
            }
            std::stringstream text;
            text << std::ifstream (path).rdbuf();
            return text.str();
        }

        std::string folder;
        const Timeline timeline;   // 120 bpm in 4/4: a tick is 31.25 samples
    };

    constexpr double tick = 1.0 / 768.0;
}

// After a jump the next stretch begins with the first tick at or after the position jumped to,
// timed from there and placed in its bar, before the start of the song as well.
TEST_F (TickRecorderTest, AfterAJumpTicksGoOnFromWhereThePositionWasPut)
{
    const auto text = recorded ([this] (TickRecorder& recorder)
    {
        recorder.played (timeline, 1.0, 1.0 + 2 * tick, 0);
        recorder.jumped (512, 256);
        recorder.played (timeline, -5.0 + tick / 2, -5.0 + 3 * tick, 512);    // bar -2 starts at -8
        recorder.jumped (1024, 256);
        recorder.played (timeline, 1.0e-300, 2 * tick, 1024);                 // tick 0 is at the start
        recorder.stopped (2048, 256);
    });

    EXPECT_EQ (text, "rate 48000\npass\n"
                     "tick 0.000 768\ntick 31.250 769\n"
                     "jump 512 256\n"
                     "tick 527.625 2305\ntick 558.875 2306\n"
                     "jump 1024 256\n"
                     "tick 1024.000 0\ntick 1055.250 1\n"
                     "stop 2048 256\n");
}

// Far out in the song a double resolves the position to 1/8192 of a quarter note (about 3
// samples here): each tick is recorded, in order, in its place in the bar and within that of
// its time.
TEST_F (TickRecorderTest, FarOutTicksArePlacedAsNearAsTheirPositionsAreHeld)
{
    const auto text = recorded ([this] (TickRecorder& recorder)
    {
        recorder.played (timeline, 1.0e12 + 3.0, 1.0e12 + 3.0 + 4.5 * tick, 1000);
    });

    std::istringstream lines (text);
    std::string keyword;
    double sample = 0.0;
    int intoBar = 0;
    lines >> keyword >> sample >> keyword;

    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (lines >> keyword >> sample >> intoBar) << text;
        EXPECT_EQ (keyword, "tick");
        EXPECT_NEAR (sample, 1000.0 + i * 31.25, 1.5) << text;
        EXPECT_EQ (intoBar, 3 * 768 + i) << text;
    }

    EXPECT_FALSE (lines >> keyword) << text;
}

// Where a double no longer holds every whole number of ticks, counting them one by one would
// never end: such a stretch records no ticks, and the record goes on.
TEST_F (TickRecorderTest, AStretchTooFarOutToTellTicksApartRecordsNoneAndEnds)
{
    const auto text = recorded ([this] (TickRecorder& recorder)
    {
        recorder.played (timeline, 2.0e13, 2.0e13 + 1.0, 0);
        recorder.played (timeline, -1.0e300, -1.0e300 + 1.0e290, 0);
        recorder.stopped (48000, 256);
    });

    EXPECT_EQ (text, "rate 48000\npass\nstop 48000 256\n");
}

// What a paced run writes for the one-clock comparison reads back as the due time of each tick
// and the time from there to its audio; the latency is written again only when it changed.
TEST_F (TickRecorderTest, ARecordOfAPacedRunReadsBackWithEachTicksDueAndHeardTime)
{
    const auto text = recorded ([this] (TickRecorder& recorder)
    {
        recorder.paced (0, 5000.0);
        recorder.busClock (4294967290u, 4990.25);
        recorder.latency (706, 512);
        recorder.played (timeline, 0.0, 2 * tick, 0);
        recorder.latency (706, 512);
        recorder.paced (480, 7000.0);       // pacing started again: a prepare took 2 s
        recorder.played (timeline, 1.0, 1.0 + tick, 480);
        recorder.paced (960, std::nullopt);
        recorder.played (timeline, 2.0, 2.0 + tick, 960);
        recorder.stopped (1440, 256);
    });

    EXPECT_EQ (text, "rate 48000\npass\n"
                     "clock 0 5000.000\nbus 4294967290 4990.250\nlatency 706 512\n"
                     "tick 0.000 0\ntick 31.250 1\n"
                     "clock 480 7000.000\ntick 480.000 768\n"
                     "clock 960 off\ntick 960.000 1536\n"
                     "stop 1440 256\n");

    std::istringstream input (text);
    std::string error;
    const auto record = HostTickRecord::parse (input, error);
    ASSERT_TRUE (record.has_value()) << error;
    ASSERT_EQ (record->busClocks.size(), 1u);
    EXPECT_EQ (record->busClocks[0].frame, 4294967290u);
    EXPECT_DOUBLE_EQ (record->busClocks[0].ms, 4990.25);

    const auto& ticks = record->passes.at (0).stretches.at (0).ticks;
    ASSERT_EQ (ticks.size(), 4u);
    EXPECT_DOUBLE_EQ (ticks[1].dueMs.value_or (-1.0), 5000.0 + 31.25 / 48.0);
    EXPECT_DOUBLE_EQ (ticks[1].heardAfterMs, (706.0 + 512.0) / 48.0);
    EXPECT_DOUBLE_EQ (ticks[2].dueMs.value_or (-1.0), 7000.0);
    EXPECT_FALSE (ticks[3].dueMs.has_value());
}
