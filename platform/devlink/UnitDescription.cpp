/*
 * Turns a textual description into a PlugUnit and a product id back into a model name, both
 * through one table. Parsing picks the model first, then applies the settings from left to right
 * over default values, and gives up at the first malformed one.
 */
#include "UnitDescription.h"

#include "QTavoProtocol.h"

#include <charconv>

namespace devlink
{

namespace
{
    struct Model { std::string_view name; std::uint16_t productId; };
    constexpr Model models[] { { "metraxa", QTAVO_PRODUCT_ID_METRAXA }, { "ostro2", QTAVO_PRODUCT_ID_OSTRO_II },
                               { "kavel", QTAVO_PRODUCT_ID_KAVEL } };

    // Takes the whole text or nothing: 0x0102 gives 258, while 50ms, -1 and 70000 are refused, the
    // last because it exceeds 16 bits.
    std::optional<std::uint16_t> number (std::string_view text)
    {
        int base = 10;
        if (text.starts_with ("0x") || text.starts_with ("0X"))
        {
            // from_chars does not accept the prefix itself. A bare 0x leaves empty text, which is
            // refused below.
            text.remove_prefix (2);
            base = 16;
        }
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value, base);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
}

std::optional<PlugUnit> parseUnitDescription (std::string_view description)
{
    const auto comma = description.find (',');
    const auto name = description.substr (0, comma);

    PlugUnit unit { 0, QTAVO_VENDOR_ID, 0x0100, 50, {} };
    for (const auto& model : models)
        if (name == model.name)
            unit.productId = model.productId;
    // Zero marks an unmatched name, so no table row may use it as its product id.
    if (unit.productId == 0)
        return std::nullopt;

    auto rest = comma == std::string_view::npos ? std::string_view() : description.substr (comma + 1);
    // A single trailing comma leaves rest empty and is accepted; two commas in a row give a
    // setting without an equals sign and are refused.
    while (! rest.empty())
    {
        const auto end = rest.find (',');
        const auto setting = rest.substr (0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr (end + 1);

        const auto equals = setting.find ('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const auto key = setting.substr (0, equals);
        const auto value = setting.substr (equals + 1);
        if (key == "label")
        {
            if (value.size() > 2)
                return std::nullopt;
            unit.label = value;
            continue;
        }
        const auto parsed = number (value);
        if (! parsed)
            return std::nullopt;
        // A repeated key keeps its last value. Port 0 ends in the refusal, like an unknown key.
        if (key == "latency")
            unit.latencyTenthsMs = *parsed;
        else if (key == "firmware")
            unit.releaseNumber = *parsed;
        else if (key == "vendor")
            unit.vendorId = *parsed;
        else if (key == "port" && *parsed != 0)
            unit.port = *parsed;
        else
            return std::nullopt;
    }
    return unit;
}

std::string_view modelName (std::uint16_t productId)
{
    for (const auto& model : models)
        if (model.productId == productId)
            return model.name;
    return "unknown";
}

} // namespace devlink
