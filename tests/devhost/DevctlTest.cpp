// qtavo-devctl against a device host: a request the host did not carry out as asked ends with
// exit code 1 and the reason.

#include "ControlClient.h"
#include "DeviceHostFixture.h"

namespace
{
    class DevctlTest : public DeviceHostTest {};

    TEST_F (DevctlTest, RequestsNotCarriedOutAsAskedFailWithTheReason)
    {
        const auto unit = std::to_string (plug ("metraxa"));

        struct Case
        {
            std::vector<std::string> arguments;
            int exitCode;
            const char* says;
        };
        const Case cases[] {
            { { "plug", "metraxa,vendor=0x1234" }, 1, "the driver did not bind unit 2 (status 0x" },
            { { "fault", unit, "late-frames=5000" }, 1, "at most 1000 frames late at once" },
            { { "fault", unit, "late-frames=1000" }, 0, "" },
            { { "fault", "9", "dead-endpoint" }, 1, "no unit 9" },
            { { "unplug", "9" }, 1, "no unit 9" },
            { { "watch", unit, "--seconds", "soon" }, 2, "usage:" },
            { { "watch", unit, "--seconds", "-1" }, 2, "usage:" },
        };
        for (const auto& each : cases)
        {
            const auto result = runDevctl (each.arguments);
            const auto call = each.arguments.at (0) + " " + each.arguments.back();
            EXPECT_EQ (result.status, each.exitCode) << call << ": " << result.output;
            EXPECT_NE (result.output.find (each.says), std::string::npos) << call << ": " << result.output;
        }

        // The unit the driver did not bind stays plugged in, as on a real port.
        EXPECT_NE (devctl ({ "list" }).find ("\tnot bound (status 0x"), std::string::npos);

        // The host refuses a longer run of late frames to any client, rather than shorten it.
        devlink::ControlClient control (socketPath);
        const auto answer = control.call (devlink::InjectFault { 1, devlink::Fault::lateFrames, 5000 });
        ASSERT_TRUE (answer.has_value());
        EXPECT_LT (answer->status, 0) << "an error status";
    }
}
