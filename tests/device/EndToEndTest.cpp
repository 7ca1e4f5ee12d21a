#include "DeviceLinkFixture.h"

#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

// The whole chain in processes of their own: the real module in the host harness plays a script
// in real time, the device host's driver streams it to a simulated Metraxa, and the unit's ticks
// are set against the harness's record of when it played each one.
namespace
{
    using Result = PluginAudioProcessor::DeviceConnectResult;

    struct Song
    {
        int rate;
        int block;
    };

    std::string describe (const testing::TestParamInfo<Song>& info)
    {
        return std::to_string (info.param.rate) + "Hz_" + std::to_string (info.param.block) + "Samples";
    }

    double numberAfter (const std::string& text, const std::string& key)
    {
        const auto spaced = " " + text;
        const auto at = spaced.find (" " + key + "=");
        return at == std::string::npos ? -1.0 : std::stod (spaced.substr (at + key.size() + 2));
    }

    class EndToEndTest : public DeviceLinkTest
    {
    protected:
        /** The harness playing a script into the installed module, recording its ticks. */
        std::unique_ptr<ChildProcess> play (const std::string& script)
        {
            const auto scriptFile = folder + "/script.txt";
            std::ofstream (scriptFile) << script;
            return std::make_unique<ChildProcess> (std::vector<std::string> { QTAVO_HOST_HARNESS_PATH, "--plugin", QTAVO_VST3_MODULE,
                                                                              "--script", scriptFile, "--ticks", ticksFile() },
                                                   std::vector<std::string> { "QTAVO_DEVHOST_SOCKET=" + socketPath,
                                                                              "QTAVO_VERSION_SERVER=off" });
        }

        /** Waits for the harness to finish and returns what it printed. */
        static std::string finish (ChildProcess& harness)
        {
            std::string output;
            while (const auto line = harness.readLine (std::chrono::minutes (4)))
                output += *line + "\n";
            EXPECT_EQ (harness.wait(), 0) << output;
            return output;
        }

        std::string ticksFile() const   { return folder + "/ticks.txt"; }

        /** The unit's ticks keep to the host's timeline, apart from the seconds after blocks the
            machine held the harness up for (the comparison leaves those out). A wrong tempo, a
            tick misplaced in its block or a stream that drifts would move most ticks, and far. */
        static void expectInTime (const std::string& summary)
        {
            // On a busy or virtual machine the harness's audio thread also wakes up to 4 ms late
            // now and then without being counted as held up, longer than a block of 64 samples:
            // the ring runs short, the driver sends silence and re-aligns, and for a moment the
            // ticks come a millisecond or two late.
            if (numberAfter (summary, "ticks_after_late_blocks") > numberAfter (summary, "ticks_received") / 2)
                GTEST_SKIP() << "the machine held the harness up too often for its timing to be judged: " << summary;

            EXPECT_LE (numberAfter (summary, "offset_ms_99"), 20.0) << summary;
            EXPECT_LE (numberAfter (summary, "offset_ms_worst"), 100.0) << summary;
        }
    };

    class SongTest : public EndToEndTest, public testing::WithParamInterface<Song> {};
}

// The plug-in claims the unit and the driver locks while the host is still stopped, as when a
// session opens (the plug-in holds a start back until the stream has settled, and with the
// smallest blocks that takes several seconds); then 32 bars at 120 bpm in 4/4 and 32 at 133 bpm
// in 7/8.
TEST_P (SongTest, EveryTickArrivesOnceInOrderAndInTime)
{
    const auto [rate, block] = GetParam();
    const auto unit = plug ("metraxa");

    auto harness = play ("rate " + std::to_string (rate) + "\nblock " + std::to_string (block)
                         + "\nrealtime on\ntempo 120\nmeter 4/4\nstop 15 s\nplay 32 bars\ntempo 133\nmeter 7/8\nplay 32 bars\nstop 1 s\n");
    finish (*harness);

    const auto summary = devctl ({ "watch", std::to_string (unit), "--summary", "--expected", ticksFile() });
    std::cout << rate << " Hz, blocks of " << block << ": " << summary << std::endl;

    EXPECT_EQ (numberAfter (summary, "running"), 0) << "the stop reached the unit";
    EXPECT_GE (numberAfter (summary, "ticks_expected"), (32 * 4 + 32 * 3.5) * 768) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_lost"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_extra"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_out_of_order"), 0) << summary;
    expectInTime (summary);
}

INSTANTIATE_TEST_SUITE_P (Song, SongTest,
                          testing::Values (Song { 48000, 64 }, Song { 44100, 256 }, Song { 48000, 1024 }),
                          describe);

// The machine holds the harness up for a moment while it plays: the driver fills the gap with
// silence and re-aligns. No tick is lost or repeated, and the stream comes back to its time.
TEST_F (EndToEndTest, AHostHeldUpWhilePlayingLosesNoTickAndComesBackToTime)
{
    const auto unit = plug ("metraxa");
    auto harness = play ("rate 48000\nblock 256\nrealtime on\ntempo 120\nmeter 4/4\nstop 15 s\nplay 16 bars\nstop 1 s\n");
    ASSERT_TRUE (untilPlaying (unit, 2 * 4 * 768, harness.get()));

    harness->kill (SIGSTOP);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    harness->kill (SIGCONT);
    finish (*harness);

    const auto summary = devctl ({ "watch", std::to_string (unit), "--summary", "--expected", ticksFile() });
    std::cout << summary << std::endl;
    EXPECT_GE (numberAfter (summary, "host_late_ms_worst"), 30.0 - 256 / 48.0) << summary;   // the block due first, at worst
    EXPECT_EQ (numberAfter (summary, "running"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_lost"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_extra"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_out_of_order"), 0) << summary;
    expectInTime (summary);
}

// A loop back from the middle of a bar while playing: the unit's position follows the host's to
// the bar line it jumped to, and counts its bars from there. Meanwhile a second instance finds the
// unit in use. As in the songs, the driver gets a stopped lead-in to lock in: a start it held
// back past the jump would leave nothing to judge.
TEST_F (EndToEndTest, AfterALoopJumpTheUnitIsWhereTheHostIs)
{
    const auto unit = plug ("metraxa");
    auto harness = play ("rate 48000\nblock 256\nrealtime on\ntempo 120\nmeter 4/4\nstop 15 s\n"
                         "play 4500 ms\njump to bar 2\nplay 2 bars\nstop 1 s\n");

    ASSERT_TRUE (untilPlaying (unit, 0, harness.get()));
    {
        const auto second = makeProcessor();
        EXPECT_EQ (second->connectDeviceLocked (0), Result::inUse);
    }

    const auto output = finish (*harness);
    ASSERT_NE (output.find ("stop 1 s -> stopped at bar 4 (4/4, 120 bpm), ppq 12.000"), std::string::npos) << output;

    // The unit's position is that of its next tick, in bars since the jump: two bars on, short by
    // the ticks still in the delay when the host stopped. Had it missed the jump it would be a
    // beat further into the bar. The summary counts bars and beats from 1.
    const auto state = watch (unit);
    std::smatch position;
    ASSERT_TRUE (std::regex_search (state.summary, position, std::regex ("position=([0-9]+)\\.([0-9]+)\\.([0-9]+)"))) << state.summary;
    const auto ticksSinceJump = ((std::stod (position[1]) - 1) * 4 + std::stod (position[2]) - 1) * 768 + std::stod (position[3]);
    const auto twoBars = 2 * 4 * 768.0;
    EXPECT_LE (ticksSinceJump, twoBars) << state.summary;
    EXPECT_GE (ticksSinceJump, twoBars - (2 * 256 / 24000.0 + 0.010 * 2) * 768) << state.summary;

    const auto summary = devctl ({ "watch", std::to_string (unit), "--summary", "--expected", ticksFile() });
    std::cout << summary << std::endl;
    EXPECT_EQ (numberAfter (summary, "ticks_lost"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_extra"), 0) << summary;
}

// The unit is pulled out while the harness plays and comes back on its port: the instance in the
// harness lets go, claims it again and plays on.
TEST_F (EndToEndTest, AUnitUnpluggedDuringPlaybackIsReconnectedAndPlaysOn)
{
    const auto unit = plug ("metraxa");
    auto harness = play ("rate 48000\nblock 256\nrealtime on\ntempo 120\nmeter 4/4\nplay 200 bars\n");
    ASSERT_TRUE (untilPlaying (unit, 0, harness.get()));

    unplug (unit);
    const auto returned = plug ("metraxa,port=1");
    EXPECT_TRUE (untilPlaying (returned, 100, harness.get())) << "the returned unit follows the host again";
}
