#include "DeviceLinkFixture.h"

#include <fstream>

// A smoke test of the whole chain in processes of their own: the real module in the host harness
// plays a script in real time, the device host's driver streams it to a simulated Metraxa, and the
// unit's ticks are set against the harness's record of them. Whether every tick lands in its
// place, after hold-ups, jumps and tempo changes, is judged on one virtual clock (the chain tests);
// here only what holds on any machine that runs the chain at all.
namespace
{
    /** How long a recovery may take here. The driver locks once the harness's writes keep time;
        a loaded machine's scheduling can hold that off for seconds, so the figure is printed, not
        judged: lock times are judged in virtual time. Inside the harness's long song. */
    constexpr std::chrono::seconds recoveryLimit { 40 };

    class EndToEndTest : public DeviceLinkTest
    {
    protected:
        /** The harness playing a script into the built module, recording its ticks. */
        std::unique_ptr<ChildProcess> play (const std::string& script)
        {
            const auto scriptFile = folder + "/script.txt";
            std::ofstream (scriptFile) << script;
            return std::make_unique<ChildProcess> (std::vector<std::string> { QTAVO_HOST_HARNESS_PATH, "--plugin", QTAVO_VST3_MODULE,
                                                                              "--script", scriptFile, "--ticks", ticksFile() },
                                                   std::vector<std::string> { "QTAVO_DEVHOST_SOCKET=" + socketPath,
                                                                              "QTAVO_VERSION_SERVER=off" });
        }

        /** Waits for the harness to finish its script and exit. */
        static void finish (ChildProcess& harness)
        {
            std::string output;
            while (const auto line = harness.readLine (std::chrono::minutes (2)))
                output += *line + "\n";
            EXPECT_EQ (harness.wait(), 0) << "the harness did not exit cleanly:\n" << output;
        }

        /** The unit's state with its ticks set against the harness's record. */
        std::string compared (unsigned unit)
        {
            return devctl ({ "watch", std::to_string (unit), "--summary", "--expected", ticksFile() });
        }

        std::string ticksFile() const   { return folder + "/ticks.txt"; }

        /** A harness that plays long enough for a fault and the recovery from it; the test ends
            it once it has seen the recovery. */
        std::unique_ptr<ChildProcess> playLong()
        {
            return play ("rate 48000\nblock 256\nrealtime on\ntempo 120\nmeter 4/4\nstop 5 s\nplay 24 bars\nstop 1 s\n");
        }

        struct Recovery
        {
            bool playsAgain = false;
            bool stoppedFirst = false;   // the unit heard the cut pass end before the new one began
            double seconds = 0.0;        // from the given moment until the unit plays again
            std::string seen;
        };

        /** Watches the unit closely from a moment on until it follows a new pass (ticks beyond
            the given count), for at most the given time. */
        Recovery untilPlayingAgain (unsigned unit, long ticks, std::chrono::steady_clock::time_point from, std::chrono::seconds limit)
        {
            Recovery recovery;
            while (std::chrono::steady_clock::now() - from < limit)
            {
                const auto state = watch (unit);
                recovery.seen = state.summary;
                recovery.stoppedFirst = recovery.stoppedFirst || ! state.running;

                if (state.running && state.ticks > ticks)
                {
                    recovery.playsAgain = true;
                    recovery.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
                    return recovery;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return recovery;
        }
    };

    /** Why a unit that heard nothing cannot be judged: the driver locks only onto a host that
        keeps time, and the plug-in holds every start until it has; a machine that holds the
        harness's audio thread up keeps it from that. */
    std::string notJudged (const std::string& summary)
    {
        return "nothing to judge: the driver did not lock while the harness played; the harness processed "
               + std::to_string (static_cast<long> (numberAfter (summary, "host_late_blocks"))) + " blocks late, the worst by "
               + std::to_string (numberAfter (summary, "host_late_ms_worst")) + " ms (a machine too loaded for the chain)\n" + summary;
    }
}

// A stopped lead-in in which the plug-in claims the unit and the driver locks, as when a session
// opens, then eight bars and a stop: the unit hears ticks, in order and none extra, and ends
// stopped; the harness exits cleanly.
TEST_F (EndToEndTest, ASongReachesTheUnitInOrderAndItsStopEndsIt)
{
    const auto unit = plug ("metraxa");
    auto harness = play ("rate 48000\nblock 256\nrealtime on\ntempo 120\nmeter 4/4\nstop 5 s\nplay 8 bars\nstop 1 s\n");
    finish (*harness);

    const auto summary = compared (unit);
    std::cout << summary << std::endl;

    ASSERT_GT (numberAfter (summary, "ticks_received"), 0) << notJudged (summary);
    EXPECT_EQ (numberAfter (summary, "running"), 0) << "the stop reached the unit\n" << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_out_of_order"), 0) << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_extra"), 0) << summary;
}

// The unit is pulled out while the harness plays and comes back on its port: the instance in the
// harness lets go, claims it again and plays on, and its stop at the end reaches the returned unit.
TEST_F (EndToEndTest, AUnitUnpluggedDuringPlaybackIsReconnectedAndPlaysOn)
{
    const auto unit = plug ("metraxa");
    auto harness = play ("rate 48000\nblock 256\nrealtime on\ntempo 120\nmeter 4/4\nstop 5 s\nplay 16 bars\nstop 1 s\n");
    if (const auto plays = untilPlaying (unit, 0, harness.get()); ! plays)
    {
        finish (*harness);
        FAIL() << "the harness's instance never played to the unit: " << plays.message() << "\n" << notJudged (compared (unit));
    }

    unplug (unit);
    const auto returned = plug ("metraxa,port=1");
    const auto returnedPlays = untilPlaying (returned, 100, harness.get());
    finish (*harness);

    const auto summary = compared (returned);
    ASSERT_TRUE (returnedPlays) << "the returned unit follows the host again\n" << notJudged (summary);
    EXPECT_EQ (numberAfter (summary, "running"), 0) << "the stop reached the returned unit\n" << summary;
    EXPECT_EQ (numberAfter (summary, "ticks_out_of_order"), 0) << summary;
}

// The unit's stream endpoint halts while the harness plays, and the halt is cleared as soon as the
// driver has ended the stream: the instance in the harness lets go of the ended session, claims
// the unit again, ends the cut pass at the unit and starts a new one.
TEST_F (EndToEndTest, AHaltedStreamIsClaimedAgainAndPlaysOn)
{
    const auto unit = plug ("metraxa");
    auto harness = playLong();
    if (const auto plays = untilPlaying (unit, 0, harness.get()); ! plays)
    {
        finish (*harness);
        FAIL() << "the harness's instance never played to the unit: " << plays.message() << "\n" << notJudged (compared (unit));
    }

    devctl ({ "fault", std::to_string (unit), "dead-endpoint" });
    ASSERT_TRUE (eventually ([] { return ! BlockView()[0].isStreamRunning(); })) << "the driver ended the stream";
    const auto ticks = watch (unit).ticks;
    devctl ({ "fault", std::to_string (unit), "dead-endpoint=0" });
    const auto recovery = untilPlayingAgain (unit, ticks, std::chrono::steady_clock::now(), recoveryLimit);

    std::cout << "played again " << recovery.seconds << " s after the endpoint was cleared" << std::endl;
    ASSERT_TRUE (recovery.playsAgain) << "the unit follows the host again\n" << recovery.seen << "\nthe harness printed:\n"
                                      << everythingPrinted (*harness);
    EXPECT_TRUE (recovery.stoppedFirst) << "the cut pass ended at the unit before the new one began";
}

// The device host dies while the harness plays and a new one starts with the unit on the same
// port: the instance in the harness hears its device removed, then arriving, and plays on.
TEST_F (EndToEndTest, AnInstanceFindsTheUnitOfARestartedDeviceHost)
{
    const auto first = plug ("metraxa");
    auto harness = playLong();
    if (const auto plays = untilPlaying (first, 0, harness.get()); ! plays)
    {
        finish (*harness);
        FAIL() << "the harness's instance never played to the unit: " << plays.message() << "\n" << notJudged (compared (first));
    }

    killHost();
    startHost();
    const auto started = std::chrono::steady_clock::now();
    const auto unit = plug ("metraxa");
    const auto recovery = untilPlayingAgain (unit, 0, started, recoveryLimit);

    std::cout << "played again " << recovery.seconds << " s after the new device host started" << std::endl;
    ASSERT_TRUE (recovery.playsAgain) << "the new host's unit follows the host\n" << recovery.seen << "\nthe harness printed:\n"
                                      << everythingPrinted (*harness);
}
