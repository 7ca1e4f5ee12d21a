// qtavo-devctl: the device host's control command.
//
//   qtavo-devctl [--socket PATH] list
//   qtavo-devctl [--socket PATH] plug metraxa|ostro2|kavel[,label=A1][,latency=50][,firmware=0x0102][,vendor=0x3C7A][,port=N]
//   qtavo-devctl [--socket PATH] unplug UNIT
//   qtavo-devctl [--socket PATH] fault UNIT latency=N|latency-stall|latency-silence|late-frames=N|dead-endpoint[=0]
//   qtavo-devctl [--socket PATH] watch UNIT [--summary] [--seconds S] [--timeline SLOT:BPM]
//
// watch prints what the unit follows, live, ten times a second (once with --summary, as key=value
// pairs on one line, for scripts and tests). With the host's timeline (the stream slot at which
// tick 0 is due and the tempo, 48 slots per millisecond) it adds how far each tick lies from it.

#include "Socket.h"
#include "UnitDescription.h"

#include "QTavoProtocol.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    int usage()
    {
        std::cerr << "usage: qtavo-devctl [--socket PATH] list | plug SPEC | unplug UNIT | fault UNIT FAULT\n"
                     "                    | watch UNIT [--summary] [--seconds S] [--timeline SLOT:BPM]\n";
        return 2;
    }

    std::optional<std::uint32_t> number (const std::string& text)
    {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    class Control
    {
    public:
        explicit Control (const std::string& socketPath) : socket (devlink::connectTo (socketPath)) {}

        bool connected() const { return socket.valid(); }

        std::optional<devlink::Answer> call (const devlink::Request& request)
        {
            if (! devlink::sendDatagram (socket.get(), devlink::encode (request)))
                return std::nullopt;
            const auto datagram = devlink::receiveDatagram (socket.get());
            if (! datagram)
                return std::nullopt;
            auto message = devlink::decodeHostMessage (datagram->bytes);
            if (auto* answer = message ? std::get_if<devlink::Answer> (&*message) : nullptr)
                return *answer;
            return std::nullopt;
        }

    private:
        devlink::FileDescriptor socket;
    };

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
        const auto value = equals == std::string::npos ? std::optional<std::uint32_t> (1) : number (text.substr (equals + 1));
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

    std::string describe (const devlink::UnitFollowed& state, bool summary)
    {
        char text[320];
        if (summary)
            std::snprintf (text, sizeof (text),
                           "running=%d tempo=%.3f meter=%d/%d position=%u.%u.%u host=%d slots=%llu ticks=%llu last_tick_slot=%.4f frame=%u",
                           state.running ? 1 : 0, state.tempo, state.numerator, state.denominator, state.bar, state.beat, state.tick,
                           state.hostCode, static_cast<unsigned long long> (state.slotsSeen),
                           static_cast<unsigned long long> (state.ticksSeen), state.lastTickSlot, state.currentFrame);
        else
            std::snprintf (text, sizeof (text), "%-7s %8.3f bpm  %d/%d  %u.%u.%03u  host %d  ticks %llu  frame %u",
                           state.running ? "playing" : "stopped", state.tempo, state.numerator, state.denominator, state.bar + 1,
                           state.beat + 1, state.tick, state.hostCode, static_cast<unsigned long long> (state.ticksSeen), state.currentFrame);
        return text;
    }

    /** Where the host's timeline puts each tick: tick n is due at firstSlot + n slots per tick. */
    struct Timeline
    {
        double firstSlot = 0.0;
        double slotsPerTick = 0.0;

        static std::optional<Timeline> parse (const std::string& text)
        {
            const auto colon = text.find (':');
            if (colon == std::string::npos)
                return std::nullopt;
            char* end = nullptr;
            const double first = std::strtod (text.c_str(), &end);
            const double bpm = std::strtod (text.c_str() + colon + 1, nullptr);
            if (end != text.c_str() + colon || ! (bpm > 0.0))
                return std::nullopt;
            return Timeline { first, slotsPerMs * 60000.0 / (bpm * SYNC_TICKS_PER_QUARTER) };
        }

        double offsetMs (std::uint64_t tick, double slot) const
        {
            return (slot - firstSlot - static_cast<double> (tick) * slotsPerTick) / slotsPerMs;
        }

        static constexpr double slotsPerMs = 48.0;
    };

    /** The offsets of the ticks from the timeline, fetched page by page as the unit gets them. */
    struct TickOffsets
    {
        std::uint64_t checked = 0;
        double minimum = 0.0;
        double maximum = 0.0;
        double latest = 0.0;

        void add (const Timeline& timeline, const std::vector<double>& slots)
        {
            for (const auto slot : slots)
            {
                latest = timeline.offsetMs (checked, slot);
                minimum = checked == 0 ? latest : std::min (minimum, latest);
                maximum = checked == 0 ? latest : std::max (maximum, latest);
                ++checked;
            }
        }
    };

    int watch (Control& control, std::uint32_t unit, bool summary, double seconds, std::optional<Timeline> timeline)
    {
        TickOffsets offsets;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (true)
        {
            const auto answer = control.call (devlink::WatchUnit { unit, offsets.checked });
            const auto* state = answer ? std::get_if<devlink::UnitFollowed> (&answer->result) : nullptr;
            if (state == nullptr)
            {
                std::cerr << "qtavo-devctl: no unit " << unit << "\n";
                return 1;
            }
            if (timeline)
            {
                offsets.add (*timeline, state->tickSlots);
                if (offsets.checked < state->ticksSeen && ! state->tickSlots.empty())
                    continue;   // the next page of ticks
            }

            std::cout << describe (*state, summary);
            char text[160] = "";
            if (timeline && summary)
                std::snprintf (text, sizeof (text), " ticks_checked=%llu offset_ms_min=%.3f offset_ms_max=%.3f",
                               static_cast<unsigned long long> (offsets.checked), offsets.minimum, offsets.maximum);
            else if (timeline)
                std::snprintf (text, sizeof (text), "  offset %+.3f ms", offsets.latest);
            std::cout << text << (summary ? "\n" : "   \r") << std::flush;
            if (summary)
                return 0;
            if (std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        std::cout << "\n";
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

    Control control (socketPath);
    if (! control.connected())
    {
        std::cerr << "qtavo-devctl: no device host serves " << socketPath << "\n";
        return 1;
    }

    const auto& command = arguments[0];
    const auto unit = arguments.size() >= 2 ? number (arguments[1]) : std::nullopt;

    if (command == "list" && arguments.size() == 1)
    {
        const auto answer = control.call (devlink::ListUnits {});
        const auto* units = answer ? std::get_if<std::vector<devlink::UnitInfo>> (&answer->result) : nullptr;
        if (units == nullptr)
            return 1;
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
            return 1;
        printUnit (units->front());
        return 0;
    }
    if (command == "unplug" && arguments.size() == 2 && unit)
    {
        const auto answer = control.call (devlink::UnplugUnit { *unit });
        if (! answer || answer->status != 0)
        {
            std::cerr << "qtavo-devctl: no unit " << arguments[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "fault" && arguments.size() == 3 && unit)
    {
        const auto fault = parseFault (*unit, arguments[2]);
        if (! fault)
            return usage();
        const auto answer = control.call (*fault);
        if (! answer || answer->status != 0)
        {
            std::cerr << "qtavo-devctl: no unit " << arguments[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "watch" && unit)
    {
        bool summary = false;
        double seconds = 1e9;
        std::optional<Timeline> timeline;
        for (std::size_t i = 2; i < arguments.size(); ++i)
        {
            if (arguments[i] == "--summary")
                summary = true;
            else if (arguments[i] == "--seconds" && i + 1 < arguments.size())
                seconds = std::strtod (arguments[++i].c_str(), nullptr);
            else if (arguments[i] == "--timeline" && i + 1 < arguments.size() && (timeline = Timeline::parse (arguments[++i])))
                continue;
            else
                return usage();
        }
        return watch (control, *unit, summary, seconds, timeline);
    }
    return usage();
}
