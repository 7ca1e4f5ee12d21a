// qtavo-devctl: the device host's control command.
//
//   qtavo-devctl [--socket PATH] list
//   qtavo-devctl [--socket PATH] plug metraxa|ostro2|kavel[,label=A1][,latency=50][,firmware=0x0102][,vendor=0x3C7A][,port=N]
//   qtavo-devctl [--socket PATH] unplug UNIT
//   qtavo-devctl [--socket PATH] fault UNIT latency=N|latency-stall|latency-silence|late-frames=N|dead-endpoint[=0]
//   qtavo-devctl [--socket PATH] watch UNIT [--seconds S] | watch UNIT --summary [--expected TICKS]
//   qtavo-devctl [--socket PATH] compare UNIT TICKS
//   qtavo-devctl --help
//
// watch prints what the unit follows, live, ten times a second (once with --summary, as key=value
// pairs on one line, for scripts and tests, followed by a line for each of the latest words the
// unit could not use, with the words around it); both show its position as bar.beat.tick, bars and
// beats counted from 1. TICKS is the host harness's record of when it played each tick
// (qtavo-host --ticks); against it the unit's ticks are counted and timed, as key=value pairs
// after the summary or, with compare, for a person to read.
//
// A request the device host did not carry out as asked (a unit it plugged in but the driver did
// not bind, a fault it refused) ends with exit code 1 and the reason on standard error.

#include "ControlClient.h"
#include "Socket.h"
#include "TickComparison.h"
#include "UnitDescription.h"
#include "UnitStateText.h"

#include "QTavoProtocol.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr auto usageText = "usage: qtavo-devctl [--socket PATH] list | plug SPEC | unplug UNIT | fault UNIT FAULT\n"
                               "                    | watch UNIT [--seconds S] | watch UNIT --summary [--expected TICKS]\n"
                               "                    | compare UNIT TICKS\n";

    int usage()
    {
        std::cerr << usageText;
        return 2;
    }

    /** The whole text as a number of the given type; nothing if any of it is not. */
    template <typename Number>
    std::optional<Number> parse (const std::string& text)
    {
        Number value {};
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    std::string hex (std::uint32_t value, int digits)
    {
        char text[16];
        std::snprintf (text, sizeof (text), "0x%0*X", digits, value);
        return text;
    }

    void printUnit (const devlink::UnitInfo& unit)
    {
        std::cout << unit.unitId << "\t" << devlink::modelName (unit.productId) << "\tvendor " << hex (unit.vendorId, 4)
                  << "\tfirmware " << hex (unit.releaseNumber, 4) << "\tlabel \"" << unit.label << "\"\t";
        if (unit.streamPath.empty())
            std::cout << "not bound (status " << hex (static_cast<std::uint32_t> (unit.bindStatus), 8) << ")\n";
        else
            std::cout << unit.streamPath << "\n";
    }

    std::optional<devlink::InjectFault> parseFault (std::uint32_t unit, const std::string& text)
    {
        const auto equals = text.find ('=');
        const auto name = text.substr (0, equals);
        const auto value = equals == std::string::npos ? std::optional<std::uint32_t> (1) : parse<std::uint32_t> (text.substr (equals + 1));
        if (! value)
            return std::nullopt;
        using devlink::Fault;
        if (name == "latency" && equals != std::string::npos && *value <= 0xFFFF)
            return devlink::InjectFault { unit, Fault::latencyValue, *value };
        if (name == "latency-stall" && equals == std::string::npos)
            return devlink::InjectFault { unit, Fault::latencyStall, 0 };
        if (name == "latency-silence" && equals == std::string::npos)
            return devlink::InjectFault { unit, Fault::latencySilence, 0 };
        if (name == "late-frames")
            return devlink::InjectFault { unit, Fault::lateFrames, *value };
        if (name == "dead-endpoint")
            return devlink::InjectFault { unit, Fault::deadEndpoint, *value };
        return std::nullopt;
    }

    /** The comparison's figures: the key a script reads, and the words a person reads. */
    struct Figure
    {
        const char* key;
        const char* words;
        double value;
        bool isCount = true;
    };

    std::vector<Figure> figuresOf (const TickComparison& c)
    {
        const auto count = [] (std::uint64_t n) { return static_cast<double> (n); };
        return { { "ticks_expected", "ticks the host played", count (c.expected) },
                 { "ticks_received", "ticks the unit received", count (c.received) },
                 { "ticks_held_at_start", "held before a start, while the stream settled", count (c.heldAtStart) },
                 { "ticks_cut_at_stops", "cut at stops and jumps, still in the delay then", count (c.cutAtStops) },
                 { "ticks_skipped_at_jumps", "skipped after jumps, played just before them", count (c.skippedAtJumps) },
                 { "ticks_lost", "lost", count (c.lost) },
                 { "ticks_extra", "extra", count (c.extra) },
                 { "ticks_out_of_order", "out of order", count (c.outOfOrder) },
                 { "offset_ms_median", "the unit's counter against the host's, median (ms)", c.medianOffsetMs, false },
                 { "offset_ms_99", "99 in 100 within this of the median (ms)", c.offsetMs99, false },
                 { "offset_ms_worst", "the worst, from the median (ms)", c.worstOffsetMs, false },
                 { "ticks_on_one_clock", "ticks timed on the machine's monotonic clock", count (c.againstAudio.ticks) },
                 { "audio_offset_ms_median", "the unit's clicks against the host's audio, median (ms)", c.againstAudio.median, false },
                 { "audio_offset_ms_99", "99 in 100 within this of the median (ms)", c.againstAudio.within99, false },
                 { "audio_offset_ms_worst", "the worst, from the median (ms)", c.againstAudio.worst, false },
                 { "path_ms_median", "path, plug-in hands the word over -> unit plays it (ms)", c.path.median, false },
                 { "path_ms_99", "99 in 100 within this of the median (ms)", c.path.within99, false },
                 { "path_ms_worst", "the worst, from the median (ms)", c.path.worst, false },
                 { "host_late_blocks", "blocks the host processed late", count (c.lateBlocks) },
                 { "host_late_ms_worst", "the latest of them, by (ms)", c.worstLateMs, false },
                 { "ticks_after_late_blocks", "ticks within 5 s of them, offsets left out", count (c.afterLateBlocks) } };
    }

    std::string describe (const TickComparison& comparison)
    {
        std::string text;
        char figure[80];
        for (const auto& each : figuresOf (comparison))
        {
            std::snprintf (figure, sizeof (figure), each.isCount ? " %s=%.0f" : " %s=%.3f", each.key, each.value);
            text += figure;
        }
        return text;
    }

    /** The host harness's record of its ticks; nothing, and the reason, when the file is unusable. */
    std::optional<HostTickRecord> readRecord (const std::string& path)
    {
        std::ifstream file (path);
        std::string error;
        auto record = file ? HostTickRecord::parse (file, error) : std::nullopt;
        if (! file)
            error = "cannot be read";
        if (! record)
            std::cerr << "qtavo-devctl: " << path << ": " << error << "\n";
        return record;
    }

    /** Says why a request was not carried out; the exit code for it. */
    int failed (const std::string& reason)
    {
        std::cerr << "qtavo-devctl: " << reason << "\n";
        return 1;
    }

    int noUnit (std::uint32_t unit) { return failed ("no unit " + std::to_string (unit)); }

    constexpr std::int32_t statusNoSuchDevice = static_cast<std::int32_t> (0xC000000E);

    /** Why the device host did not carry out a request on a unit: no answer, no such unit, or the status it refused it with. */
    int refused (const std::optional<devlink::Answer>& answer, std::uint32_t unit, const std::string& request)
    {
        if (! answer)
            return failed ("the device host did not answer");
        if (answer->status == statusNoSuchDevice)
            return noUnit (unit);
        return failed ("the device host refused " + request + " (status " + hex (static_cast<std::uint32_t> (answer->status), 8) + ")");
    }

    int watch (devlink::ControlClient& control, std::uint32_t unit, bool summary, double seconds, const std::optional<HostTickRecord>& record)
    {
        if (summary)
        {
            const auto state = record ? control.followedWithAllTicks (unit) : control.followed (unit);
            if (! state)
                return noUnit (unit);
            std::cout << UnitStateText::summary (*state)
                      << (record ? describe (TickComparison::of (*record, state->ticks, state->soundDelayMs)) : "") << "\n"
                      << UnitStateText::malformed (*state) << std::flush;
            return 0;
        }

        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        do
        {
            const auto state = control.followed (unit);
            if (! state)
                return noUnit (unit);
            std::cout << UnitStateText::live (*state) << "   \r" << std::flush;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        while (std::chrono::steady_clock::now() < until);

        std::cout << "\n";
        return 0;
    }

    /** The unit's ticks against the host's record, for a person to read. */
    int compare (devlink::ControlClient& control, std::uint32_t unit, const HostTickRecord& record)
    {
        const auto state = control.followedWithAllTicks (unit);
        if (! state)
            return noUnit (unit);

        const auto comparison = TickComparison::of (record, state->ticks, state->soundDelayMs);
        for (const auto& each : figuresOf (comparison))
            std::printf (each.isCount ? "%-56s %.0f\n" : "%-56s %.3f\n", each.words, each.value);
        std::printf ("%-56s %llu, in %llu packets that never reached it\n%-56s %llu\n", "words the unit lost",
                     static_cast<unsigned long long> (state->wordsLost), static_cast<unsigned long long> (state->packetsLost),
                     "words it could not use (groups cut short)", static_cast<unsigned long long> (state->malformedWords));
        std::cout << UnitStateText::malformed (*state);
        std::cout << "\n" << describeOnOneClock (comparison.againstAudio, comparison.path);
        return 0;
    }
}

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    std::string socketPath = devlink::defaultSocketPath();
    if (arguments.size() >= 2 && arguments[0] == "--socket")
    {
        socketPath = arguments[1];
        arguments.erase (arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty())
        return usage();
    if (arguments[0] == "--help" || arguments[0] == "-h")
    {
        std::cout << usageText;
        return 0;
    }
    // An option where the command belongs is a mistake in the call, not a command to send.
    if (arguments[0].starts_with ("-"))
        return usage();

    devlink::ControlClient control (socketPath);
    if (! control.connected())
    {
        std::cerr << "qtavo-devctl: no device host serves " << socketPath << "\n";
        return 1;
    }

    const auto& command = arguments[0];
    const auto unitNumber = arguments.size() >= 2 ? parse<std::uint32_t> (arguments[1]) : std::nullopt;
    const bool unit = unitNumber.has_value();
    const auto unitId = unitNumber.value_or (0);

    if (command == "list" && arguments.size() == 1)
    {
        const auto answer = control.call (devlink::ListUnits {});
        const auto* units = answer ? std::get_if<std::vector<devlink::UnitInfo>> (&answer->result) : nullptr;
        if (units == nullptr)
            return failed ("the device host did not answer");
        for (const auto& each : *units)
            printUnit (each);
        return 0;
    }
    if (command == "plug" && arguments.size() == 2)
    {
        const auto unitToPlug = devlink::parseUnitDescription (arguments[1]);
        if (! unitToPlug)
            return usage();
        const auto answer = control.call (*unitToPlug);
        const auto* units = answer ? std::get_if<std::vector<devlink::UnitInfo>> (&answer->result) : nullptr;
        if (units == nullptr || units->size() != 1)
            return failed ("the device host did not plug the unit in");
        const auto& plugged = units->front();
        printUnit (plugged);
        // The unit stays plugged in, as a device whose driver failed stays on its port.
        if (plugged.streamPath.empty())
            return failed ("the driver did not bind unit " + std::to_string (plugged.unitId) + " (status "
                           + hex (static_cast<std::uint32_t> (plugged.bindStatus), 8) + ")");
        return 0;
    }
    if (command == "unplug" && arguments.size() == 2 && unit)
    {
        const auto answer = control.call (devlink::UnplugUnit { unitId });
        return answer && answer->status == 0 ? 0 : refused (answer, unitId, "the unplug");
    }
    if (command == "fault" && arguments.size() == 3 && unit)
    {
        const auto fault = parseFault (unitId, arguments[2]);
        if (! fault)
            return usage();
        if (fault->fault == devlink::Fault::lateFrames && fault->value > devlink::maxLateFrames)
            return failed ("the device host makes at most " + std::to_string (devlink::maxLateFrames) + " frames late at once");
        const auto answer = control.call (*fault);
        return answer && answer->status == 0 ? 0 : refused (answer, unitId, arguments[2]);
    }
    if (command == "watch" && unit)
    {
        bool summary = false;
        double seconds = 1e9;
        std::optional<HostTickRecord> record;
        for (std::size_t i = 2; i < arguments.size(); ++i)
        {
            if (arguments[i] == "--summary")
                summary = true;
            else if (arguments[i] == "--seconds" && i + 1 < arguments.size())
            {
                const auto given = parse<double> (arguments[++i]);
                if (! given || ! (*given >= 0.0))
                    return usage();
                seconds = *given;
            }
            else if (arguments[i] == "--expected" && i + 1 < arguments.size())
            {
                if (! (record = readRecord (arguments[++i])))
                    return 1;
            }
            else
                return usage();
        }
        if (record && ! summary)
            return usage();
        return watch (control, unitId, summary, seconds, record);
    }
    if (command == "compare" && arguments.size() == 3 && unit)
    {
        const auto record = readRecord (arguments[2]);
        return record ? compare (control, unitId, *record) : 1;
    }
    return usage();
}
