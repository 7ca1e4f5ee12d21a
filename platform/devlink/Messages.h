#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

/** The messages between the user-mode stand-in (and the control command) and the device host.

    One message per datagram of a sequenced-packet socket; every field little-endian. A message
    starts with its 16-bit type; the decoder takes outside input and refuses anything malformed,
    truncated, oversized or followed by stray bytes. */
namespace devlink
{

constexpr std::size_t maxMessageBytes = 72 * 1024;
constexpr std::size_t maxPathBytes = 512;
constexpr std::size_t maxIoBytes = 64 * 1024;
constexpr std::size_t maxListEntries = 1024;

using Guid = std::array<std::uint8_t, 16>;   // the GUID's bytes as laid out in memory

// ---- client to host -----------------------------------------------------------------------------

struct EnumerateInterfaces { Guid interfaceClass {}; };
struct GetParent { std::uint32_t devInst = 0; };
/** Makes this connection a file: every later request on it is for the opened interface. */
struct OpenInterface { std::string path; std::uint32_t desiredAccess = 0; std::uint32_t shareMode = 0; };
struct IoControl { std::uint32_t code = 0; std::uint32_t outputLength = 0; std::vector<std::uint8_t> input; };
/** Cleanup and close of the connection's file; the answer comes once both have run. */
struct CloseFile {};
/** Makes this connection a notification channel: Events follow until it closes. */
struct Subscribe { Guid interfaceClass {}; };
struct QueryInterfaceSettings { std::uint8_t alternateSetting = 0; };
/** A bulk transfer on the opened WinUSB interface; timeoutMs 0 waits without limit. */
struct PipeTransfer { std::uint8_t pipeId = 0; std::uint32_t timeoutMs = 0; std::uint32_t readLength = 0; std::vector<std::uint8_t> data; };

struct ListUnits {};
struct PlugUnit
{
    std::uint16_t productId = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t releaseNumber = 0;
    std::uint16_t latencyTenthsMs = 0;
    std::string label;
    std::uint32_t port = 0;     // the USB port, which names the unit's interfaces; 0 = a port of its own
};
struct UnplugUnit { std::uint32_t unitId = 0; };
enum class Fault : std::uint8_t { latencyValue = 0, latencyStall = 1, latencySilence = 2, lateFrames = 3, deadEndpoint = 4 };
/** value: the latency reply for latencyValue, the frames made late for lateFrames (at most
    maxLateFrames), halted (non-zero) or working again (0) for deadEndpoint. */
struct InjectFault { std::uint32_t unitId = 0; Fault fault = Fault::latencyValue; std::uint32_t value = 0; };
constexpr std::uint32_t maxLateFrames = 1000;
/** What the unit follows, with the times of its ticks from number firstTick on (a page at most). */
struct WatchUnit { std::uint32_t unitId = 0; std::uint64_t firstTick = 0; };

using Request = std::variant<EnumerateInterfaces, GetParent, OpenInterface, IoControl, CloseFile, Subscribe,
                             QueryInterfaceSettings, PipeTransfer, ListUnits, PlugUnit, UnplugUnit, InjectFault, WatchUnit>;

// ---- host to client -----------------------------------------------------------------------------

/** The kernel status of the request (0 = success) and, where it has one, its result. */
struct InterfaceEntry { std::string path; std::uint32_t devInst = 0; };
struct EndpointInfo { std::uint8_t address = 0; std::uint8_t type = 0; std::uint16_t maxPacketSize = 0; std::uint8_t interval = 0; };
struct InterfaceSettings
{
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<EndpointInfo> endpoints;
};
/** A mapping answer carries the block's file descriptor beside the message. */
struct ViewPlacement { std::uint64_t fileOffset = 0; std::uint64_t length = 0; std::uint64_t offsetInView = 0; };
struct UnitInfo
{
    std::uint32_t unitId = 0;
    std::uint16_t productId = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t releaseNumber = 0;
    std::int32_t bindStatus = 0;
    std::string label;
    std::string streamPath;     // empty when the driver did not bind the unit
};
/** A tick the unit heard: its time in slots of the unit's stream, the transport pass it came in
    (the number of starts heard before it), its place in its bar in ticks (beat x 768 + tick),
    and its time on the bus's clock: the frame whose packet carried it and the slots into that
    packet. */
struct TickHeard
{
    double slot = 0.0;
    std::uint32_t pass = 0;
    std::uint32_t intoBar = 0;
    std::uint32_t frame = 0;
    double slotInPacket = 0.0;
};

/** A word the unit could not use (a stray word, or the first word of a group cut short), with
    the words that came around it, from slot firstSlot on. */
struct MalformedWordSeen
{
    std::uint64_t slot = 0;
    std::uint16_t word = 0;
    std::uint64_t firstSlot = 0;
    std::vector<std::uint16_t> around;
};

struct UnitFollowed
{
    bool running = false;
    double tempo = 0.0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::uint32_t bar = 0, beat = 0, tick = 0;
    std::int32_t hostCode = -1;
    std::uint64_t slotsSeen = 0;
    std::uint64_t ticksSeen = 0;
    double lastTickSlot = -1.0;      // time of the last tick in slots of the unit's stream
    std::uint32_t currentFrame = 0;
    std::uint64_t malformedWords = 0;
    std::uint64_t packetsLost = 0;   // packets that never reached the unit
    std::uint64_t wordsLost = 0;     // the non-empty words in them
    std::uint64_t firstTick = 0;     // the number of ticks[0]: a unit keeps only its latest ticks
    double soundDelayMs = 0.0;       // from a word's arrival to its sound: the latency the unit reports
    std::vector<TickHeard> ticks;    // the ticks asked for
    std::vector<MalformedWordSeen> malformed;   // the latest malformed words, oldest first
};

using Result = std::variant<std::monostate, std::vector<InterfaceEntry>, std::uint32_t, std::vector<std::uint8_t>,
                            InterfaceSettings, ViewPlacement, std::vector<UnitInfo>, UnitFollowed>;

struct Answer
{
    std::int32_t status = 0;
    std::uint64_t information = 0;
    Result result;
};

enum class EventAction : std::uint8_t { arrival = 0, removal = 1 };
struct Event { EventAction action = EventAction::arrival; Guid interfaceClass {}; std::string path; };

using HostMessage = std::variant<Answer, Event>;

std::vector<std::uint8_t> encode (const Request&);
std::vector<std::uint8_t> encode (const HostMessage&);

std::optional<Request> decodeRequest (std::span<const std::uint8_t>);
std::optional<HostMessage> decodeHostMessage (std::span<const std::uint8_t>);

} // namespace devlink
