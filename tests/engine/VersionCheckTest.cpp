/*
 * Runs version parsing, the HTTP fetch and the processor's bottom band against a loopback server.
 * A processor reads the server address when built and sends its plug-in query from the update
 * thread, so tests set up the server, then the environment, then the processor, and wait for
 * versionCheckDone before they judge the band. Firmware checks then run directly on the test
 * thread or as requests to the update thread. The server's list of requests shows what was asked,
 * in which order and how often.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/PluginAudioProcessor.h"
#include "engine/VersionCheck.h"
#include "support/LoopbackHttpServer.h"
#include "support/UpdateCheckerTestAccess.h"

using Band = PluginAudioProcessor::BottomBandDisplayModel;
using Answer = LoopbackHttpServer::Answer;
using Clock = std::chrono::steady_clock;

namespace
{
    /** Sets QTAVO_VERSION_SERVER (or clears it) for one scope; processors read it when built. */
    class ScopedVersionServer
    {
    public:
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // it after setenv or unsetenv. An empty value is still set as a variable, which differs
        // from nullopt, where the variable is removed.
        explicit ScopedVersionServer (const std::optional<std::string>& value)
        {
            if (const auto* old = std::getenv (versionServerVariable))
                previous = old;

            if (value)
                ::setenv (versionServerVariable, value->c_str(), 1);
            else
                ::unsetenv (versionServerVariable);
        }

        // Restores the state found on entry, including "not set at all", so one case can't leak
        // its address into the next. Declared before the processor, the object outlives it and the
        // setting holds for the processor's whole life.
        ~ScopedVersionServer()
        {
            if (previous)
                ::setenv (versionServerVariable, previous->c_str(), 1);
            else
                ::unsetenv (versionServerVariable);
        }

    private:
        // Empty means the variable did not exist, as opposed to existing with an empty value.
        std::optional<std::string> previous;
    };

    // Builds the word as a device reports it: 1.5 becomes (5 << 16) | 1 = 0x00050001. Both parts
    // must stay below 65536, or the major would spill into the minor.
    std::uint32_t firmwareWord (std::uint32_t major, std::uint32_t minor) { return (minor << 16) | major; }

    /** A version server: one answer for the plug-in query, one per firmware query. */
    struct VersionAnswers
    {
        Answer software = Answer::text ("2.2.0");
        Answer firmware1 = Answer::text ("1.5");
        Answer firmware2 = Answer::text ("2.0");

        // The lambda holds its own copy of the answers, so bodies must be changed before handler()
        // is called; later changes don't reach the server. The copy also lets the handler outlive
        // this object.
        LoopbackHttpServer::Handler handler() const
        {
            return [answers = *this] (const LoopbackHttpServer::Request& request)
            {
                const auto target = request.target();

                if (target == "/versionchecker.php?software=3") return answers.software;
                if (target == "/versionchecker.php?firmware=1") return answers.firmware1;
                if (target == "/versionchecker.php?firmware=2") return answers.firmware2;

                // A query outside the three known ones gets a 404, so a wrong target yields no
                // version text instead of a plausible one.
                return Answer::text ("", 404);
            };
        }
    };

    // Tests the condition before the deadline, so a condition that comes true during the last
    // sleep still counts. It returns false on a time-out rather than failing by itself; callers
    // wrap it in ASSERT_TRUE or EXPECT_TRUE.
    template <typename Condition>
    bool waitUntil (Condition condition, int timeoutMs = 10000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            if (Clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    // Reads text and kind in one call so that they belong together. The kind starts at -1, so a
    // failed read doesn't pass for a band line with a real kind.
    std::pair<juce::String, std::int32_t> bandOf (const PluginAudioProcessor& processor)
    {
        juce::String text;
        std::int32_t kind = -1;
        EXPECT_TRUE (processor.getBottomBand (text, kind));
        return { text, kind };
    }

    // Keeps the order in which the server lists its requests, so comparing whole vectors checks
    // the number, the targets and the sequence at once.
    std::vector<std::string> targetsOf (const LoopbackHttpServer& server)
    {
        std::vector<std::string> targets;

        for (const auto& request : server.requests())
            targets.push_back (request.target());

        return targets;
    }

    // The line with no device and no notice. Its 2.2.0 equals the default software answer of
    // VersionAnswers, so a test that leaves that answer alone gets no update notice.
    const std::pair<juce::String, std::int32_t> versionLine { "Q-TAVO version 2.2.0", Band::information };
}

//==================================================================================================
TEST (VersionNumber, ParsesDotSeparatedDecimalFieldsOnly)
{
    // withPatch sets the exact number of fields: three with it, two without. That is why "2.3"
    // fails as a plug-in version and "1.4.0" as a firmware version. The digit limit counts leading
    // zeros too, so "0000000001" is refused although its value is 1.
    struct Case { const char* text; bool withPatch; bool valid; int major, minor, patch; };
    const Case cases[] = {
        { "2.2.0",             true,  true,  2, 2, 0 },
        { " 02.03.00\n",       true,  true,  2, 3, 0 },
        { "2.10.0",            true,  true,  2, 10, 0 },
        { "1 . 5",             false, true,  1, 5, 0 },   // each field is trimmed on its own
        { "999999999.0.1",     true,  true,  999999999, 0, 1 },
        { "1.4",               false, true,  1, 4, 0 },
        { "2.3",               true,  false, 0, 0, 0 },
        { "2.3.0.1",           true,  false, 0, 0, 0 },
        { "2.3.0-beta",        true,  false, 0, 0, 0 },
        { "2..0",              true,  false, 0, 0, 0 },
        { "2.3.",              true,  false, 0, 0, 0 },
        { ".2.3",              true,  false, 0, 0, 0 },
        { "",                  true,  false, 0, 0, 0 },
        { "   ",               false, false, 0, 0, 0 },
        { "1.4.0",             false, false, 0, 0, 0 },
        { "-1.2.3",            true,  false, 0, 0, 0 },
        { "+1.2.3",            true,  false, 0, 0, 0 },
        { "1.2.3 4",           true,  false, 0, 0, 0 },
        { "v2.2.0",            true,  false, 0, 0, 0 },
        { "1000000000.0.0",    true,  false, 0, 0, 0 },   // ten digits could overflow an int32
        { "0000000001.0.0",    true,  false, 0, 0, 0 },
        { "2.99999999999999999999", false, false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text).quoted().toStdString() + (c.withPatch ? " with patch" : ""));
        VersionNumber version;

        // The fields are looked at only after a successful parse; what a failed one leaves in
        // version is not laid down here.
        ASSERT_EQ (VersionNumber::parse (c.text, c.withPatch, version), c.valid);

        if (c.valid)
        {
            EXPECT_TRUE (version.valid);
            EXPECT_EQ (version.major, c.major);
            EXPECT_EQ (version.minor, c.minor);
            EXPECT_EQ (version.patch, c.patch);
        }
    }
}

TEST (VersionNumber, ComparesFieldsAsNumbersAndPrintsThemWithoutLeadingZeros)
{
    // order is the exact result, -1, 0 or 1, not just its sign. Without the patch, 2.2.1 and 2.2.0
    // count as equal.
    struct Case { VersionNumber a, b; bool withPatch; int order; };
    const Case cases[] = {
        { { 2, 10, 0, true }, { 2, 2, 0, true },   true,  1 },    // not "10" < "2"
        { { 2, 2, 0, true },  { 2, 2, 0, true },   true,  0 },
        { { 2, 2, 1, true },  { 2, 2, 0, true },   true,  1 },
        { { 2, 2, 1, true },  { 2, 2, 0, true },   false, 0 },    // firmware compares major.minor
        { { 1, 9, 0, true },  { 2, 0, 0, true },   false, -1 },
        { { 3, 0, 0, true },  { 2, 99, 99, true }, true,  1 },
        { { 1, 5, 0, true },  { 1, 10, 0, true },  false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a.toString (true) + " against " + c.b.toString (true));
        EXPECT_EQ (c.a.compare (c.b, c.withPatch), c.order);
        // Swapping the two sides must flip the result, so each row also covers the opposite order.
        EXPECT_EQ (c.b.compare (c.a, c.withPatch), -c.order);
    }

    VersionNumber parsed;
    // Leading zeros are dropped by going through numbers: "007.010.000" is stored as 7, 10, 0, and
    // 010 reads as decimal ten, not octal eight.
    ASSERT_TRUE (VersionNumber::parse ("007.010.000", true, parsed));
    EXPECT_EQ (parsed.toString (true), "7.10.0");
    EXPECT_EQ (parsed.toString (false), "7.10");
}

TEST (VersionNumber, FirmwareWordCarriesTheMajorInItsLowHalf)
{
    // 0x00050001 splits into major 1 from the low 16 bits and minor 5 from the high 16.
    const auto version = VersionNumber::fromFirmwareWord (firmwareWord (1, 5));
    EXPECT_TRUE (version.valid);
    EXPECT_EQ (version.toString (false), "1.5");

    EXPECT_EQ (VersionNumber::fromFirmwareWord (0xFFFFFFFFu).toString (false), "65535.65535");
    // A zero word means that no firmware version is known. The band and the firmware check rely on
    // this to fall back to the plug-in line and to send no query.
    EXPECT_FALSE (VersionNumber::fromFirmwareWord (0).valid);
}

TEST (StatusTexts, NameEachModelAndItsFirmware)
{
    const VersionNumber current { 1, 4, 0, true }, latest { 1, 15, 0, true };

    // Models 0 to 2 have names, and model 2 also says Kvr instead of FW. Numbers on either side of
    // that range get the unknown-device texts, whose notice leaves out the current version.
    struct Case { std::int32_t model; const char* line; const char* notice; };
    const Case cases[] = {
        { 0,  "Metraxa - FW 1.4",        "Metraxa - new FW 1.15 available (current: 1.4)" },
        { 1,  "Ostro II - FW 1.4",       "Ostro II - new FW 1.15 available (current: 1.4)" },
        { 2,  "Kavel - Kvr 1.4",         "Kavel - new Kvr 1.15 available (current: 1.4)" },
        { 3,  "Unknown device - FW 1.4", "Unknown device - new FW available: 1.15" },
        { -1, "Unknown device - FW 1.4", "Unknown device - new FW available: 1.15" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (makeFirmwareText (c.model, current), c.line);
        EXPECT_EQ (makeFirmwareUpdateText (c.model, latest, current), c.notice);
    }
}

//==================================================================================================
TEST (VersionServerSetting, ComesFromTheEnvironmentWhenItIsAnHttpAddress)
{
    // An accepted address is trimmed and ends in a slash, because the script name is appended
    // directly to it. The scheme is matched without regard to case but kept as written. An empty
    // value falls back to the default, whereas "off" gives an empty address, which switches the
    // queries off.
    struct Case { std::optional<std::string> value; juce::String server; };
    const Case cases[] = {
        { std::nullopt,                    defaultVersionServer },
        { "",                              defaultVersionServer },
        { "http://127.0.0.1:9",            "http://127.0.0.1:9/" },
        { " https://staging.example/qt/ ", "https://staging.example/qt/" },
        { "HTTP://127.0.0.1:8080/a",       "HTTP://127.0.0.1:8080/a/" },
        { "file:///etc/",                  defaultVersionServer },
        { "versions.example",              defaultVersionServer },
        { "off",                           "" },
        { "OFF",                           "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.value_or ("(unset)"));
        // Lives for one pass of the loop, so each row starts from the environment the test found.
        const ScopedVersionServer setting (c.value);
        EXPECT_EQ (versionServerFromEnvironment(), c.server);
    }

    EXPECT_TRUE (juce::String (defaultVersionServer).startsWith ("https://"));
}

//==================================================================================================
TEST (FetchVersionText, AsksForExactlyOneQueryWithTheBrowserUserAgent)
{
    LoopbackHttpServer server ([] (const auto&) { return Answer::text ("1.0"); });
    VersionRequests fetches;

    // A plug-in query ignores the model. For firmware, model 2 has its own query and the other
    // models here, even the unknown 3, share firmware=1.
    struct Case { bool software; std::int32_t model; std::string prefix; std::string target; };
    const Case cases[] = {
        { true,  0, "",        "/versionchecker.php?software=3" },
        { true,  2, "",        "/versionchecker.php?software=3" },
        { false, 0, "",        "/versionchecker.php?firmware=1" },
        { false, 1, "",        "/versionchecker.php?firmware=1" },
        { false, 2, "",        "/versionchecker.php?firmware=2" },
        { false, 3, "",        "/versionchecker.php?firmware=1" },
        { false, 2, "qt/api/", "/qt/api/versionchecker.php?firmware=2" },
    };

    // The server is shared by all rows, so after row i it must have seen i + 1 requests; a retry
    // or an extra query in an earlier row would show up here.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.target);
        EXPECT_EQ (fetchVersionText (c.software, c.model, server.base (c.prefix), fetches), "1.0");

        const auto requests = server.requests();
        // Must be an ASSERT: with an empty list, back() below would be undefined.
        ASSERT_EQ (requests.size(), i + 1);
        EXPECT_EQ (requests.back().line, "GET " + c.target + " HTTP/1.1");
        EXPECT_EQ (requests.back().headerValues ("User-Agent"), std::vector<std::string> { "Mozilla/5.0" });
    }
}

TEST (FetchVersionText, GivesTheTrimmedBodyOfAShort200AnswerAndNothingElse)
{
    // The six characters of "2.10.0" are filled up with spaces to the given size, which must be at
    // least 6 or the subtraction wraps around. Trimming would give the same text for every size,
    // so the 257-byte row shows that the limit of 256 applies to the raw body.
    const auto padded = [] (size_t size) { return "2.10.0" + std::string (size - 6, ' '); };

    struct Case { const char* what; Answer answer; std::string text; };
    const Case cases[] = {
        { "spaces around",   Answer::text (" 02.03.00\n"),     "02.03.00" },
        { "not found",       Answer::text ("2.3.0", 404),      "" },
        { "server error",    Answer::text ("2.3.0", 500),      "" },
        { "empty body",      Answer::text (""),                "" },
        { "256 bytes",       Answer::text (padded (256)),      "2.10.0" },
        { "257 bytes",       Answer::text (padded (257)),      "" },
        { "8 MB",            Answer::text (padded (8 << 20)),  "" },
        { "not plain text",  Answer::text ("2.2.0\xff"),       "" },
        { "cut short",       Answer::cutShort ("2.1", 6),      "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoopbackHttpServer server ([&] (const auto&) { return c.answer; });
        VersionRequests fetches;
        const auto started = Clock::now();

        EXPECT_EQ (fetchVersionText (true, 0, server.base(), fetches), juce::String (c.text));
        // The 8 << 20 = 8388608 byte row makes this bound matter: the fetch has to stop at the
        // size limit instead of reading to the end.
        EXPECT_LT (Clock::now() - started, std::chrono::seconds (3)) << "a long body is not downloaded";
    }
}

TEST (FetchVersionText, FollowsAtMostTwoRedirects)
{
    // "/hopN/..." sends the client one folder up, until the plain path answers.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request& request)
    {
        // rfind with position 0 is a prefix test, and find from 1 gets the second slash. So
        // "/hop1/hop2/versionchecker.php?software=3" redirects to
        // "/hop2/versionchecker.php?software=3", which redirects once more to the plain path.
        const auto target = request.target();

        if (target.rfind ("/hop", 0) == 0)
            return Answer::redirect (target.substr (target.find ('/', 1)));

        return Answer::text ("2.3.0");
    });
    VersionRequests fetches;

    EXPECT_EQ (fetchVersionText (true, 0, server.base ("hop1/hop2/"), fetches), "2.3.0");
    // Three folders need three redirects. The third is not followed, and the result is the empty
    // text, as for other failures.
    EXPECT_EQ (fetchVersionText (true, 0, server.base ("hop1/hop2/hop3/"), fetches), "");
}

TEST (FetchVersionText, GivesNothingWithoutAServer)
{
    const auto refused = "http://127.0.0.1:" + std::to_string (LoopbackHttpServer::refusedPort()) + "/";
    VersionRequests fetches;
    const auto started = Clock::now();

    EXPECT_EQ (fetchVersionText (true, 0, refused, fetches), "");
    // The empty address is what the setting "off" turns into; the fetch must take it as "don't
    // ask", not as a relative address.
    EXPECT_EQ (fetchVersionText (false, 2, "", fetches), "") << "switched off";
    // One bound covers both calls, so neither a refused connection nor a missing address may sit
    // out a time-out.
    EXPECT_LT (Clock::now() - started, std::chrono::seconds (2));
}

TEST (FetchVersionText, GivesUpOnASilentServerWithinTheConnectionTimeOut)
{
    LoopbackHttpServer server ([] (const auto&) { return Answer::silence(); });
    VersionRequests fetches;
    const auto started = Clock::now();

    EXPECT_EQ (fetchVersionText (true, 0, server.base(), fetches), "");

    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - started);
    // Puts the measured time into the test report, where a slow drift can be seen before the bound
    // fails.
    RecordProperty ("silentServerMs", (int) took.count());
    // A time-out must not lead to a second try, which would double the wait.
    EXPECT_EQ (server.requests().size(), 1u);
    // The bound is tied to the client's own time-out constant plus 4000 ms of slack, so it moves
    // along when that constant changes.
    EXPECT_LT (took, std::chrono::milliseconds (versionRequestTimeoutMs + 4000));
}

// The update-check thread may be about to start a request when the processor cancels.
TEST (FetchVersionText, StartsNoRequestOnceCancelled)
{
    LoopbackHttpServer server ([] (const auto&) { return Answer::text ("2.3.0"); });
    VersionRequests fetches;
    // Cancelling comes before the fetch and has to stick: a call that begins afterwards on the
    // same object returns the empty text without contacting the server.
    fetches.cancel();

    EXPECT_EQ (fetchVersionText (true, 0, server.base(), fetches), "");
    EXPECT_TRUE (server.requests().empty());
}

//==================================================================================================
TEST (PluginVersionCheck, AnswerNotNewerOrNotAVersionLeavesTheInformationLine)
{
    // The first three are valid but not newer: 02.02.00 parses to 2.2.0. The others are not
    // three-field versions within the digit limit, even where they look higher, such as "2.3".
    const char* answers[] = { "2.2.0", "2.1.9", "02.02.00", "2.3", "2.3.0.1", "2.3.0-beta", "2..0", "", "10000000000.0.0" };

    for (const auto* body : answers)
    {
        SCOPED_TRACE (juce::String (body).quoted());
        VersionAnswers version;
        version.software.body = body;
        LoopbackHttpServer server (version.handler());
        const ScopedVersionServer setting (server.base());

        PluginAudioProcessor processor;

        // versionCheckDone is set from the update thread. Once it reads true, updateAvailable and
        // the band are expected to hold the outcome of the plug-in query.
        ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));
        EXPECT_FALSE (processor.updateAvailable);
        EXPECT_EQ (bandOf (processor), versionLine);
        EXPECT_EQ (targetsOf (server), std::vector<std::string> { "/versionchecker.php?software=3" })
            << "one plug-in query per processor";
    }
}

TEST (PluginVersionCheck, NewerVersionIsShownAndNoLaterLineReplacesIt)
{
    struct Case { const char* body; const char* notice; };
    const Case cases[] = {
        { "2.10.0",       "New Q-TAVO available: 2.10.0" },
        { " 02.03.00\n",  "New Q-TAVO available: 2.3.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notice);
        VersionAnswers version;
        version.software.body = c.body;
        // Higher than the 1.4 used below, so the firmware check really has a notice to offer and
        // the plug-in notice must hold out against it.
        version.firmware1.body = "9.9";
        LoopbackHttpServer server (version.handler());
        const ScopedVersionServer setting (server.base());

        PluginAudioProcessor processor;
        ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));

        const std::pair<juce::String, std::int32_t> notice { c.notice, Band::newPluginVersion };
        EXPECT_TRUE (processor.updateAvailable);
        EXPECT_EQ (bandOf (processor), notice);

        // A connect, a newer firmware found on it, and a disconnect.
        processor.updateBottomBand (true, DeviceModel::ostroII, firmwareWord (1, 4));
        // Called directly, the check runs on the test thread and has finished on return, so the
        // band can be read without waiting.
        processor.runVersionCheck (false, 1, firmwareWord (1, 4), true);
        processor.updateBottomBand (false, DeviceModel::ostroII, 0);
        EXPECT_EQ (bandOf (processor), notice);
    }
}

TEST (PluginVersionCheck, InformationLineRacingTheNoticeDoesNotReplaceIt)
{
    // With queries off, the update thread still sets versionCheckDone but has no notice of its
    // own, so what the band shows next comes from the calls in the test.
    const ScopedVersionServer setting ("off");
    PluginAudioProcessor processor;
    ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));

    // The update thread has stored its notice, but a connect on the message thread read
    // updateAvailable before the thread set it.
    processor.publishBottomBand ("New Q-TAVO available: 2.10.0", Band::newPluginVersion);
    processor.updateBottomBand (true, DeviceModel::kavel, firmwareWord (1, 9));
    // Not only information lines are turned away: a firmware notice ranks below the plug-in notice
    // as well.
    processor.publishBottomBand ("Kavel - new Kvr 2.0 available (current: 1.9)", Band::newKavelFirmware);

    const std::pair<juce::String, std::int32_t> notice { "New Q-TAVO available: 2.10.0", Band::newPluginVersion };
    EXPECT_EQ (bandOf (processor), notice);
}

// The same race with real threads: lines from the message thread, the notice from the update
// thread, and an editor reading all along.
TEST (PluginVersionCheck, NoticePublishedAmidOtherLinesFromOtherThreadsStays)
{
    const ScopedVersionServer setting ("off");
    PluginAudioProcessor processor;
    ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));

    std::atomic<bool> done { false };
    // Reads without pause until done is set. bandOf also expects each read to succeed, so a read
    // that fails during a write is reported.
    std::thread editor ([&] {
        while (! done)
            bandOf (processor);
    });
    std::thread messages ([&] {
        for (int i = 0; i < 2000; ++i)
            processor.publishBottomBand ("Metraxa - FW 1." + juce::String (i), Band::information);
    });
    // Lands at an arbitrary point among the 2000 lines. Those published earlier may be replaced by
    // it, those published later must be refused, and the end result is the same for every
    // interleaving.
    processor.publishBottomBand ("New Q-TAVO available: 2.10.0", Band::newPluginVersion);
    // The writer is joined first so that all its lines have been tried while the editor still
    // reads. done must be set before editor.join(), or that join would never return.
    messages.join();
    done = true;
    editor.join();

    const std::pair<juce::String, std::int32_t> notice { "New Q-TAVO available: 2.10.0", Band::newPluginVersion };
    EXPECT_EQ (bandOf (processor), notice);
}

TEST (StatusLine, ShowsTheConnectedDevicesFirmwareOrThePluginVersion)
{
    const ScopedVersionServer setting ("off");
    PluginAudioProcessor processor;
    // Read without waiting for versionCheckDone: the constructor itself must leave a complete line
    // for an editor that opens at once.
    EXPECT_EQ (bandOf (processor), versionLine) << "from construction on";

    processor.updateBottomBand (true, DeviceModel::kavel, firmwareWord (1, 9));
    EXPECT_EQ (bandOf (processor), std::make_pair (juce::String ("Kavel - Kvr 1.9"), (std::int32_t) Band::information));

    processor.updateBottomBand (true, DeviceModel::metraxa, 0);
    EXPECT_EQ (bandOf (processor), versionLine) << "no firmware version known";

    processor.updateBottomBand (true, DeviceModel::ostroII, firmwareWord (1, 4));
    // The word still says 1.4, but once the device is disconnected it no longer counts and the
    // plug-in line returns.
    processor.updateBottomBand (false, DeviceModel::ostroII, firmwareWord (1, 4));
    EXPECT_EQ (bandOf (processor), versionLine);
}

//==================================================================================================
TEST (FirmwareCheck, NoticeForANewerVersionWhenTheConnectOrThePluginCheckAllowsIt)
{
    VersionAnswers version;
    version.firmware1.body = " 01.05\n";
    version.firmware2.body = "2.0";
    LoopbackHttpServer server (version.handler());
    const ScopedVersionServer setting (server.base());

    // A notice needs a newer version and at least one of showNow and pluginCheckDone; with both
    // false, the third row keeps its line despite 1.5 against 1.4. In the 1.10 row the server's
    // 1.5 is older, since minors compare as numbers. Model 5 gets the shared firmware=1 answer and
    // the unknown-device wording.
    struct Case
    {
        std::int32_t model; std::uint32_t word; bool showNow; bool pluginCheckDone;
        const char* text; std::int32_t kind;   // text nullptr: the information line stays
    };
    const Case cases[] = {
        { 1, firmwareWord (1, 4),  true,  false, "Ostro II - new FW 1.5 available (current: 1.4)", Band::newFirmware },
        { 1, firmwareWord (1, 4),  false, true,  "Ostro II - new FW 1.5 available (current: 1.4)", Band::newFirmware },
        { 1, firmwareWord (1, 4),  false, false, nullptr, 0 },
        { 0, firmwareWord (1, 4),  true,  true,  "Metraxa - new FW 1.5 available (current: 1.4)", Band::newFirmware },
        { 2, firmwareWord (1, 9),  true,  true,  "Kavel - new Kvr 2.0 available (current: 1.9)", Band::newKavelFirmware },
        { 5, firmwareWord (1, 4),  true,  true,  "Unknown device - new FW available: 1.5", Band::newFirmware },
        { 1, firmwareWord (1, 5),  true,  true,  nullptr, 0 },
        { 1, firmwareWord (1, 10), true,  true,  nullptr, 0 },
        { 2, firmwareWord (3, 0),  true,  true,  nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("model " + std::to_string (c.model) + ", firmware " + VersionNumber::fromFirmwareWord (c.word).toString (false).toStdString()
                      + (c.showNow ? ", on a connect" : ", after a failed connect")
                      + (c.pluginCheckDone ? ", plug-in check done" : ", plug-in check not done"));

        PluginAudioProcessor processor;
        ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));
        // Must follow the wait above. If the plug-in check were still running, the update thread
        // could set the flag back to true and undo the row's setting.
        processor.versionCheckDone = c.pluginCheckDone;   // as if the plug-in answer were still out
        processor.updateBottomBand (true, (DeviceModel) c.model, c.word);
        // Taken after the connect and before the check, so rows without a notice compare with the
        // device line that this connect produced.
        const auto line = bandOf (processor);

        processor.runVersionCheck (false, c.model, c.word, c.showNow);

        if (c.text != nullptr)
            EXPECT_EQ (bandOf (processor), std::make_pair (juce::String (c.text), c.kind));
        else
            EXPECT_EQ (bandOf (processor), line);
    }
}

TEST (FirmwareCheck, FirmwareWordZeroAsksNothingAndAnInvalidAnswerCachesTheEmptyText)
{
    VersionAnswers version;
    // Three fields are a valid plug-in version but not a firmware version, so this answer arrives
    // and is then rejected.
    version.firmware1.body = "1.4.0";
    LoopbackHttpServer server (version.handler());
    const ScopedVersionServer setting (server.base());

    PluginAudioProcessor processor;
    ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));
    juce::String cached;

    processor.runVersionCheck (false, 1, 0, true);
    EXPECT_EQ (server.requests().size(), 1u) << "only the plug-in query";
    // False means that this entry was never asked for. It differs from true with an empty text
    // below, which means it was asked for and gave nothing usable.
    EXPECT_FALSE (processor.getCachedFirmwareText (1, cached));

    // Now the word is known, so the query goes out. Its rejected answer is stored as the empty
    // text and publishes nothing, which is why the band still shows the plug-in line.
    processor.runVersionCheck (false, 1, firmwareWord (1, 4), true);
    EXPECT_TRUE (processor.getCachedFirmwareText (0, cached)) << "Metraxa and Ostro II share their entry";
    EXPECT_EQ (cached, "");
    EXPECT_FALSE (processor.getCachedFirmwareText (2, cached));
    EXPECT_EQ (bandOf (processor), versionLine);
}

TEST (FirmwareCheck, RequestFromAConnectReachesTheServerThroughTheUpdateThread)
{
    VersionAnswers version;
    LoopbackHttpServer server (version.handler());
    const ScopedVersionServer setting (server.base());

    PluginAudioProcessor processor;
    ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));

    // The third argument is the switch for the checks. When it is false, the call must not even
    // leave a request pending for the update thread.
    processor.requestFirmwareCheck (DeviceModel::kavel, firmwareWord (1, 9), false, true);
    EXPECT_FALSE (UpdateCheckerTestAccess::isFirmwareCheckPending (processor.updateChecker)) << "checks switched off";

    processor.requestFirmwareCheck (DeviceModel::kavel, firmwareWord (1, 9), true, true);
    const std::pair<juce::String, std::int32_t> notice { "Kavel - new Kvr 2.0 available (current: 1.9)", Band::newKavelFirmware };
    // The update thread does the fetch at a time of its own, so the test polls the band instead of
    // reading it once after the request.
    EXPECT_TRUE (waitUntil ([&] { return bandOf (processor) == notice; }));
    EXPECT_EQ (targetsOf (server), (std::vector<std::string> { "/versionchecker.php?software=3", "/versionchecker.php?firmware=2" }));
}

TEST (FirmwarePrefetch, FetchesBothLinesOnceAndKeepsAnEmptyAnswer)
{
    VersionAnswers version;
    version.firmware1.body = "1.5.0";   // invalid: cached as the empty text
    version.firmware2.body = " 2.07 ";
    LoopbackHttpServer server (version.handler());
    const ScopedVersionServer setting (server.base());

    PluginAudioProcessor processor;
    ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));
    juce::String ostro, kavel;

    processor.requestFirmwarePrefetch();
    // The queries go out as firmware=1, then firmware=2, so once the entry for model 2 is there,
    // the one for model 1 must be too and needs no wait of its own.
    ASSERT_TRUE (waitUntil ([&] { return processor.getCachedFirmwareText (2, kavel); }));
    EXPECT_TRUE (processor.getCachedFirmwareText (1, ostro));
    EXPECT_EQ (ostro, "");
    // The cache holds the text printed from the parsed numbers, not the server's own: " 2.07 "
    // becomes 2, 7 and then "2.7".
    EXPECT_EQ (kavel, "2.7");

    processor.requestFirmwarePrefetch();
    // Checked right after the call: a second prefetch must not be queued at all, and the list
    // below confirms that no line was fetched twice.
    EXPECT_FALSE (UpdateCheckerTestAccess::isFirmwarePrefetchPending (processor.updateChecker)) << "once per processor";
    EXPECT_EQ (targetsOf (server), (std::vector<std::string> { "/versionchecker.php?software=3",
                                                               "/versionchecker.php?firmware=1",
                                                               "/versionchecker.php?firmware=2" }));
}

TEST (FirmwarePrefetch, DoesNotFetchALineAlreadyCachedEvenEmpty)
{
    VersionAnswers version;
    version.firmware1.body = "garbage";
    LoopbackHttpServer server (version.handler());
    const ScopedVersionServer setting (server.base());

    PluginAudioProcessor processor;
    ASSERT_TRUE (waitUntil ([&] { return processor.versionCheckDone.load(); }));
    // Fills the entry shared by models 0 and 1 with the empty text, because "garbage" does not
    // parse. The prefetch has to treat that as an answer it already has.
    processor.runVersionCheck (false, 0, firmwareWord (1, 4), true);

    processor.requestFirmwarePrefetch();
    juce::String kavel;
    ASSERT_TRUE (waitUntil ([&] { return processor.getCachedFirmwareText (2, kavel); }));
    EXPECT_EQ (kavel, "2.0");
    // firmware=1 appears once, from the direct check above, and firmware=2 comes from the
    // prefetch. A second firmware=1 would mean that an empty entry was taken for a missing one.
    EXPECT_EQ (targetsOf (server), (std::vector<std::string> { "/versionchecker.php?software=3",
                                                               "/versionchecker.php?firmware=1",
                                                               "/versionchecker.php?firmware=2" }));
}

//==================================================================================================
// A host builds and removes instances on its message thread (a scan, a project closed at once):
// the plug-in query a server holds up must not hold the host up with it, whether the request waits
// for an answer (silent) or for the rest of one (trickling). Waited for, either takes about 4 s
// (the time-out, and the client's low-speed limit); the bound below is that correctness, not a
// figure.
TEST (UpdateCheckThread, RemovingAProcessorCancelsARequestTheServerHoldsUp)
{
    struct Case { const char* what; Answer answer; };
    const Case cases[] = { { "silent", Answer::silence() }, { "trickling", Answer::trickle() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoopbackHttpServer server ([&] (const auto&) { return c.answer; });
        const ScopedVersionServer setting (server.base());

        // Held by pointer so that the destructor can be run and timed on its own, while the server
        // and the setting are still alive.
        auto processor = std::make_unique<PluginAudioProcessor>();
        // Without this wait the processor could be gone before its query started, and the test
        // would pass without cancelling anything.
        ASSERT_TRUE (server.waitForRequests (1, 5000));
        std::this_thread::sleep_for (std::chrono::milliseconds (500));   // well into the wait

        // Asked while the plug-in query hangs: none of these may add a request of its own.
        processor->requestFirmwareCheck (DeviceModel::ostroII, firmwareWord (1, 4), true, true);
        processor->requestFirmwarePrefetch();

        // The clock starts just before reset(), so the wait above doesn't count and the figure
        // covers the destructor alone, including its wait for the update thread.
        const auto started = Clock::now();
        processor.reset();
        const auto destruction = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - started);

        RecordProperty (std::string (c.what) + "DestructorMs", (int) destruction.count());
        // One second lies well below the roughly 4 s of an uncancelled request and leaves room for
        // a busy machine.
        EXPECT_LT (destruction, std::chrono::seconds (1));
        // Counted after the destructor has returned. The firmware check and the prefetch queued
        // above must be dropped, not started once the cancelled query lets the update thread go
        // on.
        EXPECT_EQ (server.requests().size(), 1u) << "no request starts once the processor is going";
    }
}
