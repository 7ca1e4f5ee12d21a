/*
 * Converts requests and host messages to datagrams and back. A message is its variant index
 * followed by its fields, and one `fields` overload per type lists those fields for both
 * directions: the same call appends them when given a Writer and fills them when given a Reader.
 * The Reader remembers its first failure, so decoding runs through without a check after each
 * field and is judged once at the end. Enum ranges are checked last, on the decoded message.
 */
#include "Messages.h"

#include <bit>
#include <cstring>

namespace devlink
{

namespace
{
    // Writer and Reader copy the bytes of each number as they lie in memory, without swapping.
    static_assert (std::endian::native == std::endian::little, "the wire format is the machine's own byte order");

    // Declared early because the overload for Answer has to ask whether it is reading.
    class Reader;

    /** Sets the variant to its default-constructed alternative number `index`, if there is one. */
    template <typename Variant, std::size_t... I>
    bool emplaceAt (Variant& variant, std::size_t index, std::index_sequence<I...>)
    {
        return ((index == I ? (variant.template emplace<I>(), true) : false) || ...);
    }
    template <typename... T>
    bool emplaceAlternative (std::variant<T...>& variant, std::size_t index)
    {
        return emplaceAt (variant, index, std::index_sequence_for<T...> {});
    }

    // The order of the calls in each overload is the order on the wire, so moving or adding a
    // field changes the format for both ends. The messages are taken by non-const reference
    // because a Reader writes into them.
    template <typename A> void fields (A& a, EnumerateInterfaces& m)    { a.field (m.interfaceClass); }
    template <typename A> void fields (A& a, GetParent& m)              { a.field (m.devInst); }
    template <typename A> void fields (A& a, OpenInterface& m)          { a.field (m.path); a.field (m.desiredAccess); a.field (m.shareMode); }
    template <typename A> void fields (A& a, IoControl& m)              { a.field (m.code); a.field (m.outputLength); a.field (m.input); }
    template <typename A> void fields (A&, CloseFile&)                  {}
    template <typename A> void fields (A& a, Subscribe& m)              { a.field (m.interfaceClass); }
    template <typename A> void fields (A& a, QueryInterfaceSettings& m) { a.field (m.alternateSetting); }
    template <typename A> void fields (A& a, PipeTransfer& m)           { a.field (m.pipeId); a.field (m.timeoutMs); a.field (m.readLength); a.field (m.data); }
    template <typename A> void fields (A&, ListUnits&)                  {}
    template <typename A> void fields (A& a, PlugUnit& m)
    {
        a.field (m.productId); a.field (m.vendorId); a.field (m.releaseNumber); a.field (m.latencyTenthsMs); a.field (m.label); a.field (m.port);
    }
    template <typename A> void fields (A& a, UnplugUnit& m)             { a.field (m.unitId); }
    template <typename A> void fields (A& a, InjectFault& m)            { a.field (m.unitId); a.field (m.fault); a.field (m.value); }
    template <typename A> void fields (A& a, WatchUnit& m)              { a.field (m.unitId); a.field (m.firstTick); }

    template <typename A> void fields (A&, std::monostate&)             {}
    // The overloads for bare values serve list elements and Result alternatives: a uint16_t comes
    // from `around`, a uint32_t from Result.
    template <typename A> void fields (A& a, std::uint16_t& m)          { a.field (m); }
    template <typename A> void fields (A& a, std::uint32_t& m)          { a.field (m); }
    template <typename A> void fields (A& a, double& m)                 { a.field (m); }
    template <typename A> void fields (A& a, std::vector<std::uint8_t>& m) { a.field (m); }
    template <typename A> void fields (A& a, InterfaceEntry& m)         { a.field (m.path); a.field (m.devInst); }
    template <typename A> void fields (A& a, std::vector<InterfaceEntry>& m) { a.field (m); }
    template <typename A> void fields (A& a, EndpointInfo& m)
    {
        a.field (m.address); a.field (m.type); a.field (m.maxPacketSize); a.field (m.interval);
    }
    template <typename A> void fields (A& a, InterfaceSettings& m)
    {
        a.field (m.interfaceNumber); a.field (m.alternateSetting); a.field (m.interfaceClass);
        a.field (m.interfaceSubClass); a.field (m.interfaceProtocol); a.field (m.endpoints);
    }
    template <typename A> void fields (A& a, ViewPlacement& m)          { a.field (m.fileOffset); a.field (m.length); a.field (m.offsetInView); }
    template <typename A> void fields (A& a, UnitInfo& m)
    {
        a.field (m.unitId); a.field (m.productId); a.field (m.vendorId); a.field (m.releaseNumber);
        a.field (m.bindStatus); a.field (m.label); a.field (m.streamPath);
    }
    template <typename A> void fields (A& a, std::vector<UnitInfo>& m)  { a.field (m); }
    // The wire order differs from the order of declaration: soundDelayMs comes after ticks here
    // and before them in the struct.
    template <typename A> void fields (A& a, UnitFollowed& m)
    {
        a.field (m.running); a.field (m.tempo); a.field (m.numerator); a.field (m.denominator);
        a.field (m.bar); a.field (m.beat); a.field (m.tick); a.field (m.hostCode);
        a.field (m.slotsSeen); a.field (m.ticksSeen); a.field (m.lastTickSlot); a.field (m.currentFrame);
        a.field (m.malformedWords); a.field (m.packetsLost); a.field (m.wordsLost); a.field (m.firstTick); a.field (m.ticks);
        a.field (m.soundDelayMs); a.field (m.malformed);
    }
    template <typename A> void fields (A& a, MalformedWordSeen& m)      { a.field (m.slot); a.field (m.word); a.field (m.firstSlot); a.field (m.around); }
    template <typename A> void fields (A& a, TickHeard& m)              { a.field (m.slot); a.field (m.pass); a.field (m.intoBar); a.field (m.frame); a.field (m.slotInPacket); }
    template <typename A> void fields (A& a, Answer& m)
    {
        a.field (m.status);
        a.field (m.information);
        // When writing, this is the alternative held; when reading, the next line replaces it with
        // the one sent. The order of Result's alternatives is therefore part of the format.
        auto kind = static_cast<std::uint8_t> (m.result.index());
        a.field (kind);
        // A Reader must create the alternative before the visit below can fill it. The branch is
        // discarded for a Writer, which has no `failed` member.
        if constexpr (std::is_same_v<A, Reader>)
            if (! emplaceAlternative (m.result, kind))
            {
                a.failed = true;
                return;
            }
        std::visit ([&a] (auto& value) { fields (a, value); }, m.result);
    }
    template <typename A> void fields (A& a, Event& m)                  { a.field (m.action); a.field (m.interfaceClass); a.field (m.path); }

    /** Appends fields. Each message type describes its fields once, in `fields`, for both ways. */
    class Writer
    {
    public:
        std::vector<std::uint8_t> bytes;

        template <typename T> requires std::is_arithmetic_v<T> || std::is_enum_v<T>
        void field (const T& value)
        {
            const auto* raw = reinterpret_cast<const std::uint8_t*> (&value);

            for (std::size_t i = 0; i < sizeof (T); ++i)
                bytes.push_back (raw[i]);
        }
        // A Guid has a fixed size of 16 bytes, so no length goes before it.
        void field (const Guid& guid)                       { bytes.insert (bytes.end(), guid.begin(), guid.end()); }
        void field (const std::string& text)                { sized (text); }
        void field (const std::vector<std::uint8_t>& data)  { sized (data); }

        // Byte vectors take the non-template overload above and are copied whole; other lists are
        // written element by element through `fields`.
        template <typename T>
        void field (const std::vector<T>& list)
        {
            field (static_cast<std::uint32_t> (list.size()));
            // The cast only satisfies the shared signature: a Writer reads the element and does
            // not change it.
            for (const auto& each : list)
                fields (*this, const_cast<T&> (each));
        }

    private:
        // A 32-bit length and then the bytes: "abc" becomes 3, 0, 0, 0 and its three characters,
        // seven bytes in all.
        template <typename Bytes>
        void sized (const Bytes& data)
        {
            field (static_cast<std::uint32_t> (data.size()));
            bytes.insert (bytes.end(), data.begin(), data.end());
        }
    };

    /** Takes fields; any shortfall or out-of-range value leaves it failed for good. */
    class Reader
    {
    public:
        explicit Reader (std::span<const std::uint8_t> input) : rest (input) {}

        bool failed = false;

        bool finished() const noexcept { return ! failed && rest.empty(); }

        template <typename T> requires std::is_arithmetic_v<T>
        void field (T& value)
        {
            // memcpy, because a field can start at an address not aligned for T. On a shortfall
            // the value stays as it was.
            if (take (sizeof (T)))
                std::memcpy (&value, taken.data(), sizeof (T));
        }
        template <typename T> requires std::is_enum_v<T>
        void field (T& value)
        {
            // The number is converted without a range check, so a new enum needs one after
            // decoding, as Fault and EventAction have.
            std::underlying_type_t<T> raw {};
            field (raw);
            value = static_cast<T> (raw);
        }
        void field (bool& value)
        {
            // Read as a byte first, because a bool holding anything but 0 or 1 would be undefined
            // behaviour; a 2 fails the message.
            std::uint8_t raw = 0;
            field (raw);
            failed = failed || raw > 1;
            value = raw == 1;
        }
        void field (Guid& guid)
        {
            if (take (guid.size()))
                std::memcpy (guid.data(), taken.data(), guid.size());
        }
        void field (std::string& text)
        {
            if (sized (maxPathBytes))
                text.assign (taken.begin(), taken.end());
        }
        void field (std::vector<std::uint8_t>& data)
        {
            if (sized (maxIoBytes))
                data.assign (taken.begin(), taken.end());
        }
        template <typename T>
        void field (std::vector<T>& list)
        {
            std::uint32_t count = 0;
            field (count);
            // Checked before the resize, so that a short datagram cannot ask for a huge allocation
            // by its count alone.
            if (failed || count > maxListEntries)
            {
                failed = true;
                return;
            }
            list.resize (count);
            // If an element fails, the loop still runs to its end, but the later elements take
            // nothing and keep their defaults.
            for (auto& each : list)
                fields (*this, each);
        }

    private:
        bool take (std::size_t count)
        {
            // Once failed, a take is refused even if enough bytes are left, so later fields cannot
            // be read from the wrong place.
            if (failed || rest.size() < count)
            {
                failed = true;
                return false;
            }
            taken = rest.first (count);
            rest = rest.subspan (count);
            return true;
        }
        bool sized (std::size_t limit)
        {
            // Stays 0 if the length itself is cut short; `failed` is set by then, so the take
            // below is refused as well.
            std::uint32_t length = 0;
            field (length);
            failed = failed || length > limit;
            return take (length);
        }

        std::span<const std::uint8_t> rest;
        // The piece taken last, good until the next take. Both spans point into the caller's
        // bytes, which must outlive the Reader; the fields copy what they keep.
        std::span<const std::uint8_t> taken;
    };

    template <typename Variant>
    std::vector<std::uint8_t> encodeVariant (const Variant& message)
    {
        Writer writer;
        // The type is the position in the variant, so inserting or reordering alternatives
        // renumbers the messages. ListUnits is at index 8 and has no fields: it is just the bytes
        // 8, 0.
        writer.field (static_cast<std::uint16_t> (message.index()));
        std::visit ([&writer] (const auto& value) { fields (writer, const_cast<std::remove_cvref_t<decltype (value)>&> (value)); }, message);
        // A member is not moved from implicitly on return, so without the move the buffer would be
        // copied.
        return std::move (writer.bytes);
    }

    // Creates the alternative that the type names, fills it, and accepts it only if the fields use
    // up the input exactly: a CloseFile with one byte after its type is refused.
    template <typename Variant>
    std::optional<Variant> decodeVariant (std::span<const std::uint8_t> bytes)
    {
        if (bytes.size() > maxMessageBytes)
            return std::nullopt;
        Reader reader (bytes);
        std::uint16_t type = 0;
        reader.field (type);
        Variant message;
        if (reader.failed || ! emplaceAlternative (message, type))
            return std::nullopt;
        std::visit ([&reader] (auto& value) { fields (reader, value); }, message);
        if (! reader.finished())
            return std::nullopt;
        return message;
    }

    // Fault is unsigned and its values run from 0 without gaps, so comparing with the last one is
    // enough; a fault added after deadEndpoint must replace it here.
    bool validEnums (const Request& request)
    {
        if (const auto* fault = std::get_if<InjectFault> (&request))
            return fault->fault <= Fault::deadEndpoint;
        return true;
    }
}

std::vector<std::uint8_t> encode (const Request& request)      { return encodeVariant (request); }
std::vector<std::uint8_t> encode (const HostMessage& message)  { return encodeVariant (message); }

std::optional<Request> decodeRequest (std::span<const std::uint8_t> bytes)
{
    auto request = decodeVariant<Request> (bytes);
    if (request && ! validEnums (*request))
        return std::nullopt;
    return request;
}

std::optional<HostMessage> decodeHostMessage (std::span<const std::uint8_t> bytes)
{
    auto message = decodeVariant<HostMessage> (bytes);
    // EventAction is unsigned too, so this refuses everything from 2 up.
    if (const auto* event = message ? std::get_if<Event> (&*message) : nullptr; event != nullptr && event->action > EventAction::removal)
        return std::nullopt;
    return message;
}

} // namespace devlink
