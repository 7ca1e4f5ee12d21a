/*
 * Turns script text into steps, and commands back into text the parser can read. The text is cut
 * into lines, comments are dropped, and the words left go to a parser chosen by the first of them.
 * A parser checks the word count before it reads further words, and throws on bad input. The throw
 * is caught line by line, so one pass gathers the errors of several lines along with the steps of
 * the good ones.
 */
#include "TransportScript.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace TransportScript
{
namespace
{
    /** Longest duration in samples or blocks; longer runs are typing mistakes, not scenarios. */
    constexpr double maxWholeDuration = 1.0e9;
    // 24 hours, or 86400 seconds.
    constexpr double maxDurationSeconds = 24.0 * 60.0 * 60.0;

    // Thrown by the parsers, which do not know their line; parse catches it and adds the number.
    struct LineError
    {
        std::string message;
    };

    using Words = std::vector<std::string_view>;

    // The words are views into the script's text and hold only as long as it does. A carriage
    // return counts as a space, so lines ending in CR LF give the same words. A blank line gives
    // an empty list.
    Words splitWords (std::string_view line)
    {
        Words words;
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
        std::size_t i = 0;

        while (i < line.size())
        {
            while (i < line.size() && isSpace (line[i]))
                ++i;

            const auto start = i;

            while (i < line.size() && ! isSpace (line[i]))
                ++i;

            // Spaces at the end of a line leave an empty stretch here, which is not a word.
            if (i > start)
                words.push_back (line.substr (start, i - start));
        }

        return words;
    }

    std::string quoted (std::string_view word)
    {
        return "'" + std::string (word) + "'";
    }

    /** A finite decimal number written as the whole word: no sign, no exponent. */
    std::optional<double> toNumber (std::string_view word)
    {
        // from_chars would accept a minus, so signs are turned away before it runs.
        if (word.empty() || word.front() == '-' || word.front() == '+')
            return std::nullopt;

        double value = 0.0;
        const auto* end = word.data() + word.size();
        const auto [next, error] = std::from_chars (word.data(), end, value, std::chars_format::fixed);

        // from_chars stops at the first character it cannot use, so "12ms" and "1e3" leave next
        // short of the end and are refused. It also reads "inf" and "nan", which only the finite
        // check catches.
        if (error != std::errc() || next != end || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    /** Any finite number a double holds, written as the whole word: a sign, an exponent. */
    std::optional<double> toAnyFiniteNumber (std::string_view word)
    {
        double value = 0.0;
        const auto* end = word.data() + word.size();
        const auto [next, error] = std::from_chars (word.data(), end, value);

        // A number too large for a double, such as 1e999, comes back as an error. A leading plus
        // is refused by from_chars itself, though 1e+3 is read.
        if (error != std::errc() || next != end || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    std::optional<long long> toWholeNumber (std::string_view word)
    {
        long long value = 0;
        const auto* end = word.data() + word.size();
        const auto [next, error] = std::from_chars (word.data(), end, value);

        // "48000.0" is refused because reading stops at the point. Without the test for a minus,
        // "-0" would pass as 0.
        if (error != std::errc() || next != end || word.empty() || word.front() == '-')
            return std::nullopt;

        return value;
    }

    // The count includes the command's own name: "tempo 120" is two words.
    void expectWordCount (const Words& words, std::size_t count, std::string_view usage)
    {
        if (words.size() != count)
            throw LineError { "expected '" + std::string (usage) + "'" };
    }

    // Both ends of the range are allowed. Callers that cast the result to int rely on the highest
    // value fitting one.
    long long wholeInRange (std::string_view word, long long lowest, long long highest, std::string_view what)
    {
        const auto value = toWholeNumber (word);

        if (! value.has_value() || *value < lowest || *value > highest)
            throw LineError { std::string (what) + " must be a whole number from " + std::to_string (lowest)
                              + " to " + std::to_string (highest) + ", not " + quoted (word) };

        return *value;
    }

    std::optional<Duration::Unit> toUnit (std::string_view word)
    {
        using Unit = Duration::Unit;

        if (word == "bar" || word == "bars")         return Unit::bars;
        if (word == "ms")                            return Unit::milliseconds;
        if (word == "s")                             return Unit::seconds;
        if (word == "sample" || word == "samples")   return Unit::samples;
        if (word == "block" || word == "blocks")     return Unit::blocks;

        return std::nullopt;
    }

    // The limit is in the unit the script uses, so the amount is compared as written: 86400 for
    // seconds, 86400000 for milliseconds.
    double longestAmount (Duration::Unit unit)
    {
        switch (unit)
        {
            case Duration::Unit::bars:          return maxBarsToPlay;
            case Duration::Unit::milliseconds:  return maxDurationSeconds * 1000.0;
            case Duration::Unit::seconds:       return maxDurationSeconds;
            case Duration::Unit::samples:
            case Duration::Unit::blocks:        return maxWholeDuration;
        }

        // No unit of the enum gets here; a limit of 0 would refuse the duration, as amounts are
        // above 0.
        return 0.0;
    }

    Duration parseDuration (const Words& words)
    {
        // The first word is "play" or "stop", so the usage shown fits the command that was
        // written.
        expectWordCount (words, 3, std::string (words[0]) + " <amount> bars|ms|s|samples|blocks");

        // The unit is settled before the amount, since it decides whether fractions are allowed
        // and how long is too long.
        const auto unit = toUnit (words[2]);

        if (! unit.has_value())
            throw LineError { "unknown unit " + quoted (words[2]) + ": use bars, ms, s, samples or blocks" };

        const auto amount = toNumber (words[1]);

        if (! amount.has_value() || *amount <= 0.0)
            throw LineError { "duration must be a number above 0, not " + quoted (words[1]) };

        // "play 1.5 bars" is fine, while "play 1.5 blocks" is refused: samples and blocks cannot
        // be split.
        const auto wholeOnly = *unit == Duration::Unit::samples || *unit == Duration::Unit::blocks;

        if (wholeOnly && *amount != std::floor (*amount))
            throw LineError { "a count of " + std::string (words[2]) + " must be whole, not " + quoted (words[1]) };

        if (*amount > longestAmount (*unit))
            throw LineError { "duration " + quoted (words[1]) + " " + std::string (words[2]) + " is too long" };

        return { *amount, *unit };
    }

    Command parseSampleRate (const Words& words)
    {
        expectWordCount (words, 2, "rate <hertz>");

        // A word that is not a whole number skips the search and ends in the same error as a rate
        // missing from the list.
        if (const auto hertz = toWholeNumber (words[1]))
            for (const auto supported : supportedSampleRates)
                if (*hertz == supported)
                    return SetSampleRate { supported };

        throw LineError { "unsupported sample rate " + quoted (words[1])
                          + ": use 44100, 48000, 88200, 96000, 176400 or 192000" };
    }

    Command parseBlockSize (const Words& words)
    {
        // Tested before the count, so that a misspelt option is named instead of answered with the
        // general usage.
        if (words.size() == 3 && words[2] != "unprepared")
            throw LineError { "unknown block option " + quoted (words[2]) + ": only 'unprepared' is known" };

        if (words.size() != 3)
            expectWordCount (words, 2, "block <samples> [unprepared]");

        // The third word can only be "unprepared" by now, so the count alone tells the two forms
        // apart: "block 512" gives true, "block 512 unprepared" false.
        return SetBlockSize { static_cast<int> (wholeInRange (words[1], 1, maxBlockSize, "block size")), words.size() == 2 };
    }

    Command parseTempo (const Words& words)
    {
        expectWordCount (words, 2, "tempo <bpm>");
        const auto bpm = toNumber (words[1]);

        if (! bpm.has_value() || *bpm <= 0.0 || *bpm > maxTempo)
            throw LineError { "tempo must be above 0 and at most 999 bpm, not " + quoted (words[1]) };

        return SetTempo { *bpm };
    }

    Command parseMeter (const Words& words)
    {
        expectWordCount (words, 2, "meter <beats>/<note value>");
        // Splits at the first slash: "7/8" gives "7" and "8". "3/4/4" leaves "4/4" for the
        // denominator, and "7/" leaves an empty word; neither is a whole number, so both are
        // refused.
        const auto slash = words[1].find ('/');

        if (slash == std::string_view::npos)
            throw LineError { "meter must be written like 7/8, not " + quoted (words[1]) };

        const auto numerator = static_cast<int> (wholeInRange (words[1].substr (0, slash), 1, maxNumerator, "meter numerator"));
        const auto denominatorWord = words[1].substr (slash + 1);
        const auto denominator = toWholeNumber (denominatorWord);

        // An empty optional equals none of these, so a denominator that could not be read falls
        // through to the error just as 6 does.
        for (const auto noteValue : { 1, 2, 4, 8, 16, 32 })
            if (denominator == noteValue)
                return SetMeter { numerator, noteValue };

        throw LineError { "meter denominator must be 1, 2, 4, 8, 16 or 32, not " + quoted (denominatorWord) };
    }

    Command parseRealtime (const Words& words)
    {
        expectWordCount (words, 2, "realtime on|off");

        // Has to come first: the comparison below would take any other word for "off".
        if (words[1] != "on" && words[1] != "off")
            throw LineError { "realtime takes 'on' or 'off', not " + quoted (words[1]) };

        return SetRealtime { words[1] == "on" };
    }

    Command parseJump (const Words& words)
    {
        if (words.size() != 4 || words[1] != "to" || (words[2] != "bar" && words[2] != "ppq"))
            throw LineError { "expected 'jump to bar <bar>' or 'jump to ppq <quarter notes>'" };

        // The bar is kept as written, counted from 1, whereas Timeline counts its bars from 0.
        if (words[2] == "bar")
            return JumpToBar { wholeInRange (words[3], 1, maxBar, "bar") };

        // Signs and exponents are allowed here, as positions may lie before the start of the song
        // or very far out: "-4" and "1e300" both pass.
        const auto ppq = toAnyFiniteNumber (words[3]);

        if (! ppq.has_value())
            throw LineError { "ppq must be a finite number of quarter notes that a double holds, not " + quoted (words[3]) };

        return JumpToPpq { *ppq };
    }

    Command parseRecord (const Words& words)
    {
        if (words.size() != 4 || (words[1] != "audio" && words[1] != "midi") || words[3] != "ms")
            throw LineError { "expected 'record audio|midi <interface delay> ms'" };

        const auto ms = toAnyFiniteNumber (words[2]);

        // The limit applies to the size of the delay, so it may be negative.
        if (! ms.has_value() || std::abs (*ms) > maxInterfaceMs)
            throw LineError { "an interface's delay must be a number from -100 to 100 ms, not " + quoted (words[2]) };

        // Adding 0.0 turns a negative zero into a plain one, which toText would otherwise write as
        // "-0".
        return RecordTake { words[1] == "audio" ? TakeSource::audio : TakeSource::midi, *ms + 0.0 };
    }

    Command parsePlayTake (const Words& words)
    {
        if (words.size() != 8 || words[2] != "from" || words[3] != "ppq" || words[5] != "to" || words[6] != "ppq")
            throw LineError { "expected 'play take from ppq <quarter notes> to ppq <quarter notes>'" };

        const auto from = toAnyFiniteNumber (words[4]);
        const auto to = toAnyFiniteNumber (words[7]);

        // Limits the distance, not the positions, so a take may start before the song does. Ends
        // so far apart that the difference overflows to infinity are refused as too long.
        if (! from.has_value() || ! to.has_value() || *to <= *from || *to - *from > maxTakeQuarters)
            throw LineError { "a take plays forward, up to 64 quarter notes, not from " + quoted (words[4]) + " to " + quoted (words[7]) };

        return PlayTake { *from + 0.0, *to + 0.0 };
    }

    Command parseWizard (const Words& words)
    {
        expectWordCount (words, 2, "wizard play-back|done");

        if (words[1] != "play-back" && words[1] != "done")
            throw LineError { "wizard takes 'play-back' or 'done', not " + quoted (words[1]) };

        return Wizard { words[1] == "play-back" ? WizardAction::toPlayBack : WizardAction::done };
    }

    // Needs at least one word; parse skips lines that have none.
    Command parseCommand (const Words& words)
    {
        const auto name = words.front();

        // Must come before the general "play" below, which would refuse a take's eight words as a
        // malformed duration. A lone "play" fails the size test and gets the duration's usage
        // message.
        if (name == "play" && words.size() > 1 && words[1] == "take")
            return parsePlayTake (words);

        if (name == "rate")      return parseSampleRate (words);
        if (name == "block")     return parseBlockSize (words);
        if (name == "tempo")     return parseTempo (words);
        if (name == "meter")     return parseMeter (words);
        if (name == "realtime")  return parseRealtime (words);
        if (name == "jump")      return parseJump (words);
        if (name == "play")      return Play { parseDuration (words) };
        if (name == "stop")      return Stop { parseDuration (words) };
        if (name == "record")    return parseRecord (words);
        if (name == "wizard")    return parseWizard (words);

        throw LineError { "unknown command " + quoted (name) };
    }
}

namespace
{
    /** The fewest digits that read back as the same double: in the format given (fixed, for the
        numbers the script writes without an exponent), else with or without one, whichever is
        shorter. */
    template <typename... Format>
    std::string numberText (double value, Format... format)
    {
        // Room for the extremes written without an exponent: the largest double has 309 digits,
        // and the smallest ones need fewer than 330 characters.
        char text[400];
        const auto [end, error] = std::to_chars (std::begin (text), std::end (text), value, format...);
        return error == std::errc() ? std::string (text, end) : std::string();
    }

    std::string unitText (const Duration& duration)
    {
        // Only an amount of exactly 1 takes the singular: "1 bar", but "0.5 bars". toUnit reads
        // both forms.
        const auto one = duration.amount == 1.0;

        switch (duration.unit)
        {
            case Duration::Unit::bars:          return one ? "bar" : "bars";
            case Duration::Unit::milliseconds:  return "ms";
            case Duration::Unit::seconds:       return "s";
            case Duration::Unit::samples:       return one ? "sample" : "samples";
            case Duration::Unit::blocks:        return one ? "block" : "blocks";
        }

        return {};
    }

    std::string durationText (const Duration& duration)
    {
        // Fixed, because toNumber refuses exponents: a billion samples would otherwise come out as
        // "1e+09", which parseDuration turns away.
        return numberText (duration.amount, std::chars_format::fixed) + " " + unitText (duration);
    }

    // The visitor toText uses. It needs an overload for each type a Command can hold, or
    // std::visit does not compile. The words and their order have to stay in step with the parsers
    // above.
    struct CommandText
    {
        std::string operator() (const SetSampleRate& c) const  { return "rate " + std::to_string (c.hertz); }
        std::string operator() (const SetTempo& c) const       { return "tempo " + numberText (c.bpm, std::chars_format::fixed); }
        std::string operator() (const SetRealtime& c) const    { return std::string ("realtime ") + (c.enabled ? "on" : "off"); }
        std::string operator() (const JumpToBar& c) const      { return "jump to bar " + std::to_string (c.bar); }
        // No fixed format here: parseJump reads exponents, so a far position stays short, such as
        // "1e+300" instead of 301 digits.
        std::string operator() (const JumpToPpq& c) const      { return "jump to ppq " + numberText (c.ppq); }
        std::string operator() (const Play& c) const           { return "play " + durationText (c.duration); }
        std::string operator() (const Stop& c) const           { return "stop " + durationText (c.duration); }

        std::string operator() (const RecordTake& c) const
        {
            return std::string ("record ") + (c.source == TakeSource::audio ? "audio " : "midi ") + numberText (c.interfaceMs) + " ms";
        }

        std::string operator() (const PlayTake& c) const
        {
            return "play take from ppq " + numberText (c.fromPpq) + " to ppq " + numberText (c.toPpq);
        }

        std::string operator() (const Wizard& c) const
        {
            return std::string ("wizard ") + (c.action == WizardAction::toPlayBack ? "play-back" : "done");
        }

        std::string operator() (const SetBlockSize& c) const
        {
            return "block " + std::to_string (c.samples) + (c.prepared ? "" : " unprepared");
        }

        std::string operator() (const SetMeter& c) const
        {
            return "meter " + std::to_string (c.numerator) + "/" + std::to_string (c.denominator);
        }
    };
}

std::string toText (const Command& command)
{
    return std::visit (CommandText(), command);
}

std::string Error::describe() const
{
    return "line " + std::to_string (line) + ": " + message;
}

ParseResult parse (std::string_view text)
{
    ParseResult result;
    int lineNumber = 0;

    while (! text.empty() || lineNumber == 0)
    {
        ++lineNumber;
        const auto lineEnd = text.find ('\n');
        auto line = text.substr (0, lineEnd);
        // The last line may lack a newline. Adding 1 to npos would wrap to 0 and start over with
        // the same text, so that case is tested first.
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr (lineEnd + 1);

        // A "#" starts a comment wherever it stands, even inside a word: "play 2 bars#intro" reads
        // as "play 2 bars".
        line = line.substr (0, line.find ('#'));
        const auto words = splitWords (line);

        // Blank and comment lines have been counted already, so later errors still name the right
        // line.
        if (words.empty())
            continue;

        try
        {
            // If parseCommand throws, nothing has been added, so a bad line leaves no half-made
            // step.
            result.steps.push_back ({ lineNumber, parseCommand (words) });
        }
        catch (const LineError& e)
        {
            // Reading goes on with the next line. Steps from good lines stay in the result next to
            // the errors, so an error list that is not empty means the steps are incomplete.
            result.errors.push_back ({ lineNumber, e.message });
        }
    }

    return result;
}
}
