/*
 * Feeds script text to parse and checks the steps or errors that come back, from single commands
 * up to a script that mixes good and bad lines. Accepted lines are compared as command values,
 * then printed with toText and parsed again, so parser and printer are held to each other.
 * Rejected lines are compared by message text, which ties the wording of the errors to the tables
 * here. The tests share no state: each parses text of its own, and a range or message changed in
 * the parser needs its rows changed too.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tools/host/TransportScript.h"

using namespace TransportScript;

namespace
{
    using Unit = Duration::Unit;

    // Parses a line that must give exactly one step and returns that step's command. The checks
    // here are EXPECTs, so a bad line is reported and the caller's loop goes on to its next row.
    Command parseOne (const std::string& line)
    {
        const auto result = parse (line);
        // The test for an empty error list keeps the failure message itself from indexing into
        // nothing.
        EXPECT_TRUE (result.succeeded()) << line << ": " << (result.errors.empty() ? "" : result.errors[0].describe());
        EXPECT_EQ (result.steps.size(), 1u) << line;
        // With no step to return, a default command stands in. The caller's comparison can then
        // still run without reading past the end of the list.
        return result.steps.empty() ? Command {} : result.steps[0].command;
    }
}

// The way back matters as much as the way in: a command that toText prints in a form parse reads
// differently, or not at all, fails here even if its own line was read correctly.
TEST (TransportScript, EveryCommandParsesAndPrintsBackToItself)
{
    struct Case { std::string line; Command command; };
    // Many rows sit on the edge of what is accepted: blocks of 1 and 8192 samples, a tempo of 999,
    // a 64/32 meter, and a take from -1 to 63, which is the full 64 quarter notes. Bar 2147483648
    // is 2^31, one more than a signed 32-bit integer holds. The ppq rows reach both ends of the
    // double range and its smallest value above 0.
    const Case cases[] = {
        { "rate 44100",            SetSampleRate { 44100 } },
        { "rate 48000",            SetSampleRate { 48000 } },
        { "rate 88200",            SetSampleRate { 88200 } },
        { "rate 96000",            SetSampleRate { 96000 } },
        { "rate 176400",           SetSampleRate { 176400 } },
        { "rate 192000",           SetSampleRate { 192000 } },
        { "block 1",               SetBlockSize { 1, true } },
        { "block 8192",            SetBlockSize { 8192, true } },
        { "block 100 unprepared",  SetBlockSize { 100, false } },
        { "tempo 120",             SetTempo { 120.0 } },
        { "tempo 92.5",            SetTempo { 92.5 } },
        { "tempo 0.01",            SetTempo { 0.01 } },
        { "tempo 999",             SetTempo { 999.0 } },
        { "meter 7/8",             SetMeter { 7, 8 } },
        { "meter 6/8",             SetMeter { 6, 8 } },
        { "meter 1/1",             SetMeter { 1, 1 } },
        { "meter 64/32",           SetMeter { 64, 32 } },
        { "record audio 7 ms",     RecordTake { TakeSource::audio, 7.0 } },
        { "record midi -7 ms",     RecordTake { TakeSource::midi, -7.0 } },
        { "record audio 0.25 ms",  RecordTake { TakeSource::audio, 0.25 } },
        { "play take from ppq 3.5 to ppq 7.5", PlayTake { 3.5, 7.5 } },
        { "play take from ppq -1 to ppq 63", PlayTake { -1.0, 63.0 } },
        { "wizard play-back",      Wizard { WizardAction::toPlayBack } },
        { "wizard done",           Wizard { WizardAction::done } },
        { "play 4 bars",           Play { { 4.0, Unit::bars } } },
        { "play 1 bar",            Play { { 1.0, Unit::bars } } },
        { "play 2.5 bars",         Play { { 2.5, Unit::bars } } },
        { "play 100000 bars",      Play { { 100000.0, Unit::bars } } },
        { "play 48000 samples",    Play { { 48000.0, Unit::samples } } },
        { "play 1 sample",         Play { { 1.0, Unit::samples } } },
        { "play 10 blocks",        Play { { 10.0, Unit::blocks } } },
        { "stop 500 ms",           Stop { { 500.0, Unit::milliseconds } } },
        { "stop 1.5 s",            Stop { { 1.5, Unit::seconds } } },
        { "stop 1 block",          Stop { { 1.0, Unit::blocks } } },
        { "stop 86400 s",          Stop { { 86400.0, Unit::seconds } } },
        { "jump to bar 1",         JumpToBar { 1 } },
        { "jump to bar 100000",    JumpToBar { 100000 } },
        { "jump to bar 2147483648", JumpToBar { 2147483648 } },
        { "jump to ppq 0",         JumpToPpq { 0.0 } },
        { "jump to ppq 2.5",       JumpToPpq { 2.5 } },
        { "jump to ppq 0.1",       JumpToPpq { 0.1 } },
        { "jump to ppq -5",        JumpToPpq { -5.0 } },
        { "jump to ppq 1e12",      JumpToPpq { 1.0e12 } },
        { "jump to ppq 1E+12",     JumpToPpq { 1.0e12 } },
        { "jump to ppq 1000000000000.000", JumpToPpq { 1.0e12 } },
        { "jump to ppq 1e-300",    JumpToPpq { 1.0e-300 } },
        { "jump to ppq -1e-300",   JumpToPpq { -1.0e-300 } },
        { "jump to ppq 4.9e-324",  JumpToPpq { std::numeric_limits<double>::denorm_min() } },
        { "jump to ppq 1.7976931348623157e308",   JumpToPpq { std::numeric_limits<double>::max() } },
        { "jump to ppq -1.7976931348623157e308",  JumpToPpq { std::numeric_limits<double>::lowest() } },
        { "jump to ppq 15.999999999999998",       JumpToPpq { 15.999999999999998 } },
        { "realtime on",           SetRealtime { true } },
        { "realtime off",          SetRealtime { false } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (parseOne (c.line), c.command) << c.line;
        // Commands are compared here, not text, since one value has several spellings: 1e12, 1E+12
        // and 1000000000000.000 all give the same command. The printed number must still carry
        // enough digits. 15.999999999999998 is the last double before 16, so printing it with six
        // digits would give 16 and fail.
        EXPECT_EQ (parseOne (toText (c.command)), c.command) << toText (c.command);
    }
}

TEST (TransportScript, CommentsBlankLinesAndSpacingAreIgnoredAndLinesKeepTheirNumbers)
{
    const auto result = parse ("# an arrangement\r\n"
                               "\n"
                               "  tempo\t140   # the chorus\r\n"
                               "#meter 3/4\n"
                               "   \t\n"
                               "play 2 bars#no space before the comment\n"
                               "stop 250 ms");

    // These two are ASSERTs because the lines below index the steps: with fewer than three, the
    // test has to end here.
    ASSERT_TRUE (result.succeeded());
    ASSERT_EQ (result.steps.size(), 3u);
    EXPECT_EQ (result.steps[0].line, 3);
    EXPECT_EQ (result.steps[0].command, Command (SetTempo { 140.0 }));
    // The comment begins right after the unit, so this also shows that '#' ends a word: otherwise
    // the unit would be read as 'bars#no'.
    EXPECT_EQ (result.steps[1].line, 6);
    EXPECT_EQ (result.steps[1].command, Command (Play { { 2.0, Unit::bars } }));
    EXPECT_EQ (result.steps[2].line, 7);
    EXPECT_EQ (result.steps[2].command, Command (Stop { { 250.0, Unit::milliseconds } }));
}

TEST (TransportScript, AnEmptyScriptHasNoStepsAndNoErrors)
{
    // Between them the texts have no characters, only line ends, only a comment, and only blanks
    // with a CRLF. Success therefore means that there are no errors, not that there is something
    // to run.
    for (const auto* text : { "", "\n\n", "# nothing but a comment", " \t \r\n" })
    {
        const auto result = parse (text);
        EXPECT_TRUE (result.succeeded()) << text;
        EXPECT_TRUE (result.steps.empty()) << text;
    }
}

TEST (TransportScript, InvalidLinesAreRejectedWithTheReason)
{
    // The reason is a part of the message, not all of it. Where a row gives only "not '...'", it
    // checks which piece of the line is quoted back.
    struct Case { std::string line; std::string reason; };
    // Several rows lie just past a limit accepted above, such as block 8193, bar 2147483649 and
    // 86401 s. Number forms differ by command: an exponent is fine in a ppq but refused in a tempo
    // or a bar number. The meter rows show a split at the first slash: 7/8/8 quotes '8/8' as the
    // denominator, and 7/ quotes an empty one.
    const Case cases[] = {
        { "tmepo 120",               "unknown command 'tmepo'" },
        { "record audio 7",          "expected 'record audio|midi <interface delay> ms'" },
        { "record sound 7 ms",       "expected 'record audio|midi <interface delay> ms'" },
        { "record midi 100.5 ms",    "an interface's delay must be a number from -100 to 100 ms, not '100.5'" },
        { "record midi nan ms",      "not 'nan'" },
        { "play take from ppq 4 to ppq 4", "a take plays forward, up to 64 quarter notes, not from '4' to '4'" },
        { "play take from ppq 0 to ppq 65", "not from '0' to '65'" },
        { "play take from bar 1 to bar 2", "expected 'play take from ppq <quarter notes> to ppq <quarter notes>'" },
        { "wizard open",             "wizard takes 'play-back' or 'done', not 'open'" },
        { "Tempo 120",               "unknown command 'Tempo'" },
        { "rate",                    "expected 'rate <hertz>'" },
        { "rate 22050",              "unsupported sample rate '22050'" },
        { "rate 48000.0",            "unsupported sample rate '48000.0'" },
        { "rate 48k",                "unsupported sample rate '48k'" },
        { "rate 48000 96000",        "expected 'rate <hertz>'" },
        { "block 0",                 "block size must be a whole number from 1 to 8192, not '0'" },
        { "block 8193",              "block size must be a whole number from 1 to 8192, not '8193'" },
        { "block -256",              "not '-256'" },
        { "block 12.5",              "not '12.5'" },
        { "block 99999999999999999999", "not '99999999999999999999'" },
        { "block 256 later",         "unknown block option 'later'" },
        { "block 256 unprepared x",  "expected 'block <samples> [unprepared]'" },
        { "tempo 0",                 "tempo must be above 0 and at most 999 bpm, not '0'" },
        { "tempo -120",              "not '-120'" },
        { "tempo +120",              "not '+120'" },
        { "tempo 999.5",             "not '999.5'" },
        { "tempo 1e2",               "not '1e2'" },
        { "tempo inf",               "not 'inf'" },
        { "tempo nan",               "not 'nan'" },
        { "tempo fast",              "not 'fast'" },
        { "tempo 120 bpm",           "expected 'tempo <bpm>'" },
        { "meter 7",                 "meter must be written like 7/8, not '7'" },
        { "meter 0/4",               "meter numerator must be a whole number from 1 to 64, not '0'" },
        { "meter 65/4",              "not '65'" },
        { "meter /8",                "not ''" },
        { "meter 7/6",               "meter denominator must be 1, 2, 4, 8, 16 or 32, not '6'" },
        { "meter 7/",                "not ''" },
        { "meter 7/8/8",             "not '8/8'" },
        { "meter 7 / 8",             "expected 'meter <beats>/<note value>'" },
        { "play",                    "expected 'play <amount> bars|ms|s|samples|blocks'" },
        { "play 4",                  "expected 'play <amount> bars|ms|s|samples|blocks'" },
        { "stop 500ms",              "expected 'stop <amount> bars|ms|s|samples|blocks'" },
        { "play 4 beats",            "unknown unit 'beats': use bars, ms, s, samples or blocks" },
        { "play four bars",          "duration must be a number above 0, not 'four'" },
        { "play 0 bars",             "not '0'" },
        { "play -1 bars",            "not '-1'" },
        { "play 1.5 blocks",         "a count of blocks must be whole, not '1.5'" },
        { "play 0.5 samples",        "a count of samples must be whole, not '0.5'" },
        { "play 100001 bars",        "duration '100001' bars is too long" },
        { "stop 86401 s",            "duration '86401' s is too long" },
        { "jump to bar",             "expected 'jump to bar <bar>' or 'jump to ppq <quarter notes>'" },
        { "jump bar 1 now",          "expected 'jump to bar <bar>' or 'jump to ppq <quarter notes>'" },
        { "jump to beat 3",          "expected 'jump to bar <bar>' or 'jump to ppq <quarter notes>'" },
        { "jump to ppq",             "expected 'jump to bar <bar>' or 'jump to ppq <quarter notes>'" },
        { "jump to ppq 5 bars",      "expected 'jump to bar <bar>' or 'jump to ppq <quarter notes>'" },
        { "jump to bar 0",           "bar must be a whole number from 1 to 2147483648, not '0'" },
        { "jump to bar 2147483649",  "bar must be a whole number from 1 to 2147483648, not '2147483649'" },
        { "jump to bar 1e3",         "not '1e3'" },
        { "jump to bar -1",          "not '-1'" },
        { "jump to ppq nan",         "ppq must be a finite number of quarter notes that a double holds, not 'nan'" },
        { "jump to ppq -nan",        "not '-nan'" },
        { "jump to ppq nan(1)",      "not 'nan(1)'" },
        { "jump to ppq inf",         "not 'inf'" },
        { "jump to ppq -infinity",   "not '-infinity'" },
        { "jump to ppq 1e309",       "not '1e309'" },        // beyond the largest double
        { "jump to ppq 1e-400",      "not '1e-400'" },       // nearer 0 than the smallest
        { "jump to ppq +5",          "not '+5'" },
        { "jump to ppq 0x10",        "not '0x10'" },
        { "jump to ppq 5q",          "not '5q'" },
        { "jump to ppq 1e",          "not '1e'" },
        { "jump to ppq --5",         "not '--5'" },
        { "jump to ppq .",           "not '.'" },
        { "jump to ppq 1,5",         "not '1,5'" },
        { "realtime yes",            "realtime takes 'on' or 'off', not 'yes'" },
        { "realtime",                "expected 'realtime on|off'" },
    };

    for (const auto& c : cases)
    {
        const auto result = parse (c.line);
        // A rejected line must leave no step behind, not even one with a value clamped into range.
        EXPECT_TRUE (result.steps.empty()) << c.line;
        // One bad line gives one error. As the next checks index it, a wrong count ends the whole
        // test, and the rows after it are not tried.
        ASSERT_EQ (result.errors.size(), 1u) << c.line;
        EXPECT_EQ (result.errors[0].line, 1) << c.line;
        EXPECT_NE (result.errors[0].message.find (c.reason), std::string::npos)
            << c.line << ": got \"" << result.errors[0].message << "\"";
    }
}

TEST (TransportScript, EveryBadLineIsReportedByNumberAndGoodLinesStillParse)
{
    const auto result = parse ("rate 48000\n"
                               "tempo 0\n"
                               "\n"
                               "meter 5/4\n"
                               "jump to bar 0   # there is no bar 0\n"
                               "play 2 bars\n");

    // Three good steps do not make up for two errors, so a caller must ask succeeded() and not
    // just look for steps.
    EXPECT_FALSE (result.succeeded());
    ASSERT_EQ (result.errors.size(), 2u);
    EXPECT_EQ (result.errors[0].line, 2);
    EXPECT_EQ (result.errors[1].line, 5);
    // describe() puts the line number in front of the message. The quoted value is just '0', so
    // the comment at the end of that line is gone before the value is read.
    EXPECT_EQ (result.errors[1].describe(), "line 5: bar must be a whole number from 1 to 2147483648, not '0'");

    // The good lines keep their order and their own numbers: the steps are on 1, 4 and 6, not
    // renumbered to 1, 2 and 3 around the errors.
    ASSERT_EQ (result.steps.size(), 3u);
    EXPECT_EQ (result.steps[0].line, 1);
    EXPECT_EQ (result.steps[1].line, 4);
    EXPECT_EQ (result.steps[2].line, 6);
}
