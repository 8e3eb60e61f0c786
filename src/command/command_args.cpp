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
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
        std::snprintf(buffer, sizeof buffer, "%.1f", d);
        return buffer;
    }
    // The fewest digits that read back as the same value: 0.1, not 0.10000000000000001.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, d);
        if (std::strtod(buffer, nullptr) == d) break;
    }
    return buffer;
}

std::string unexpected_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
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

constexpr std::string_view type_name(ArgType t) {
    switch (t) {
        case ArgType::string:
        case ArgType::path: return "a string";
        case ArgType::boolean: return "a boolean";
        case ArgType::u16: return "u16";
        case ArgType::u32: return "u32";
        case ArgType::u64: return "u64";
        case ArgType::string_list: return "a sequence";
        case ArgType::record: return "a record";
    }
    return "a value";
}

std::expected<Args::Value, std::string> read_value(const ArgSpec& spec, const Json& v) {
    switch (spec.type) {
        case ArgType::string:
            if (!v.is_string()) return std::unexpected(invalid_type_text(v, type_name(spec.type)));
            return Args::Value(v.get<std::string>());
        case ArgType::path: {
            if (!v.is_string()) return std::unexpected(invalid_type_text(v, type_name(spec.type)));
            auto path = util::path_from_page(v.get_ref<const std::string&>());
            if (!path) return std::unexpected(path.error());
            return Args::Value(std::move(*path));
        }
        case ArgType::boolean:
            if (!v.is_boolean()) return std::unexpected(invalid_type_text(v, type_name(spec.type)));
            return Args::Value(v.get<bool>());
        case ArgType::u16: {
            auto n = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16");
            if (!n) return std::unexpected(n.error());
            return Args::Value(*n);
        }
        case ArgType::u32: {
            auto n = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
            if (!n) return std::unexpected(n.error());
            return Args::Value(*n);
        }
        case ArgType::u64: {
            auto n = read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
            if (!n) return std::unexpected(n.error());
            return Args::Value(*n);
        }
        case ArgType::string_list: {
            if (!v.is_array()) return std::unexpected(invalid_type_text(v, type_name(spec.type)));
            std::vector<std::string> list;
            list.reserve(v.size());
            for (const auto& item : v) {
                if (!item.is_string()) return std::unexpected(invalid_type_text(item, "a string"));
                list.push_back(item.get<std::string>());
            }
            return Args::Value(std::move(list));
        }
        case ArgType::record: {
            auto record = spec.read_record(v);
            if (!record) return std::unexpected(record.error());
            return Args::Value(std::move(*record));
        }
    }
    return std::unexpected(std::string("unsupported argument type"));
}

}  // namespace

std::string invalid_type_text(const Json& value, std::string_view expected) {
    return "invalid type: " + unexpected_text(value) + ", expected " + std::string(expected);
}

std::expected<std::uint64_t, std::string> read_unsigned(const Json& value, std::uint64_t max, std::string_view name) {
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
    return std::unexpected(invalid_type_text(value, name));
}

std::expected<Args, std::string> take_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                           const Payload& payload) {
    Args args;
    for (const auto& spec : specs) {
        auto fail = [&](const std::string& reason) {
            return std::unexpected("invalid args `" + std::string(spec.key) + "` for command `" + std::string(command) +
                                   "`: " + reason);
        };
        if (payload.raw_bytes) {
            return fail("command " + std::string(command) + " expected a value for key " + std::string(spec.key) +
                        " but the IPC call used a bytes payload");
        }
        const Json* value = nullptr;
        if (payload.json.is_object()) {
            auto it = payload.json.find(std::string(spec.key));
            if (it != payload.json.end()) value = &*it;
        }
        const bool optional = spec.presence == Presence::optional;
        if (!value) {
            if (optional) continue;
            return fail("command " + std::string(command) + " missing required key " + std::string(spec.key));
        }
        if (optional && value->is_null()) continue;
        auto v = read_value(spec, *value);
        if (!v) return fail(v.error());
        args.set(spec.key, std::move(*v));
    }
    return args;
}

}  // namespace quorvane::command
