/*
 * Supplies the non-template helpers behind the JSON templates: one checks a whole tree before
 * encodeJson writes it, the other words the type found when decoding meets a wrong one.
 */
#include <TolvanConfig/JsonCoding.h>

#include <vector>

namespace TolvanConfig::detail {

void requireFiniteNumbers(const nlohmann::json& json)
{
    // Iterative, so a deep tree from a custom to_json cannot exhaust the stack.
    std::vector<const nlohmann::json*> pending { &json };
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        if (node->is_number_float() && !std::isfinite(node->get<double>()))
            throw JsonCodingError("A non-finite number (NaN or infinity) cannot be written as JSON");
        // Children are queued by address, which stays valid because the caller's tree is not
        // changed during the walk.
        if (node->is_structured()) {
            for (const auto& child : *node)
                pending.push_back(&child);
        }
    }
}

std::string describeJsonType(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a Boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "an integer";
    // Chosen by how the number is held, not by its value, so a parsed 2.0 lands here too.
    case nlohmann::json::value_t::number_float:
        return "a number with a fraction";
    case nlohmann::json::value_t::string:
        return "a text";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    // Parsing JSON text in decodeJson yields neither kind, so the library's own type name will do.
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return json.type_name();
}

} // namespace TolvanConfig::detail
