/*
 * Turns the JSON values of a command's payload into typed arguments, or into error texts that say
 * what was found and what was expected. find_arg locates a key's value and settles whether it may
 * be absent; the read_ functions then check the type strictly and convert nothing between kinds,
 * so "5" is not a number. Failures travel as unexpected strings, and arg_error adds the command
 * and key to a reason.
 */
#include "command/command_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "util/page_path.h"

namespace quorvane::command {
namespace {

// Floats read as the JSON reader wrote them: whole values keep a ".0" so 80.0 is not mistaken for 80.
std::string float_text(double d) {
    char buffer[64];
    // Below 1e16 a whole value prints with one decimal, 80 as "80.0", and fits the buffer easily.
    // Larger ones take the shortest-digits path, which gives 1e+16.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
        std::snprintf(buffer, sizeof buffer, "%.1f", d);
        return buffer;
    }
    // The fewest digits that read back as the same value: 0.1, not 0.10000000000000001.
    for (int digits = 15; digits <= 17; ++digits) {
        // 0.1 already reads back at 15 digits, while 0.1 + 0.2 needs all 17 to give
        // 0.30000000000000004. 17 digits suffice for any finite double; NaN equals nothing, so it
        // simply runs the loop out.
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, d);
        if (std::strtod(buffer, nullptr) == d) break;
    }
    return buffer;
}

std::string unexpected_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        // dump adds the quotes and escapes, so the text shows the string as JSON.
        case Json::value_t::string: return "string " + v.dump();
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: break;
    }
    return "value";
}

}  // namespace

std::string invalid_type_text(const Json& value, std::string_view expected) {
    return "invalid type: " + unexpected_text(value) + ", expected " + std::string(expected);
}

std::expected<std::uint64_t, std::string> read_unsigned(const Json& value, std::uint64_t max, std::string_view name) {
    // Unsigned is tested first because is_number_integer is true for unsigned values too; read as
    // signed, those above the int64 maximum would come out negative. With max 65535, 70000 gives
    // "invalid value: integer `70000`, expected u16".
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > max) return std::unexpected("invalid value: " + unexpected_text(value) + ", expected " + std::string(name));
        return n;
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n < 0) return std::unexpected("invalid value: " + unexpected_text(value) + ", expected " + std::string(name));
        return static_cast<std::uint64_t>(n);
    }
    // Floats end here even when whole: 80.0 gives "invalid type: floating point `80.0`, expected
    // u16".
    return std::unexpected(invalid_type_text(value, name));
}

std::expected<std::string, std::string> read_string_arg(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type_text(v, "a string"));
    return v.get<std::string>();
}

std::expected<std::string, std::string> read_path_arg(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type_text(v, "a string"));
    // get_ref throws on a value that is not a string, so the type check has to come before it.
    return util::path_from_page(v.get_ref<const std::string&>());
}

std::expected<bool, std::string> read_bool_arg(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type_text(v, "a boolean"));
    return v.get<bool>();
}

std::expected<std::uint16_t, std::string> read_u16_arg(const Json& v) {
    auto n = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!n) return std::unexpected(n.error());
    return static_cast<std::uint16_t>(*n);
}

std::expected<std::uint32_t, std::string> read_u32_arg(const Json& v) {
    auto n = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!n) return std::unexpected(n.error());
    return static_cast<std::uint32_t>(*n);
}

std::expected<std::uint64_t, std::string> read_u64_arg(const Json& v) {
    return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::expected<std::vector<std::string>, std::string> read_string_list_arg(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type_text(v, "a sequence"));
    std::vector<std::string> list;
    list.reserve(v.size());
    for (const auto& item : v) {
        // One wrong item rejects the whole list, and the error describes that item rather than its
        // position. An empty array is a valid, empty list.
        if (!item.is_string()) return std::unexpected(invalid_type_text(item, "a string"));
        list.push_back(item.get<std::string>());
    }
    return list;
}

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
    // A missing url reads "invalid args `url` for command `send_webhook`: command send_webhook
    // missing required key url".
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// Has three outcomes: a pointer to the value, a null pointer for an optional argument not given,
// or an error. The pointer refers into the payload, so it must not outlive it; callers must test
// it before reading.
std::expected<const Json*, std::string> find_arg(std::string_view command, const ArgSpec& spec, const Payload& payload) {
    const std::string name(command);
    const std::string key(spec.key);
    // A bytes payload has no keys to search, so even an optional argument fails here.
    if (payload.raw_bytes) {
        return std::unexpected(arg_error(command, key, "command " + name + " expected a value for key " + key + " but the IPC call used a bytes payload"));
    }
    const Json* value = nullptr;
    // A payload that is not an object leaves value null and is treated like one lacking the key.
    if (payload.json.is_object()) {
        auto it = payload.json.find(key);
        if (it != payload.json.end()) value = &*it;
    }
    const bool optional = spec.presence == Presence::optional;
    if (!value) {
        if (optional) return nullptr;
        return std::unexpected(arg_error(command, key, "command " + name + " missing required key " + key));
    }
    // For an optional argument an explicit null means not given. For a required one the null is
    // passed on, and a reader such as read_string_arg rejects it with "invalid type: null,
    // expected a string".
    if (optional && value->is_null()) return nullptr;
    return value;
}

}  // namespace quorvane::command
