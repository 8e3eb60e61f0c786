/*
 * Turns a JSON value into `ConnectParams`, accepting either an object with named fields or an
 * array with the fields by position. Both forms lead through `read_field`, where an index into
 * `field_names` picks the member and the reader for its type. Reading stops at the first bad
 * field, and only then are the required host, user and auth checked; other absent fields keep the
 * defaults of `ConnectParams`.
 */
#include "ssh/connect_params.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "command/command_args.h"
#include "config/json_read.h"

namespace quorvane::ssh {
namespace {

using Reason = std::string;

// Null is refused here like other non-strings, and `out` is left untouched on failure.
std::expected<void, Reason> read_text(const Json& v, std::string& out) {
    if (!v.is_string()) return std::unexpected(command::invalid_type_text(v, "a string"));
    out = v.get<std::string>();
    return {};
}

// Null clears the value, which makes it equal to a field left out when the default is empty.
std::expected<void, Reason> read_optional_text(const Json& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    if (!v.is_string()) return std::unexpected(command::invalid_type_text(v, "a string"));
    out = v.get<std::string>();
    return {};
}

std::expected<void, Reason> read_bool(const Json& v, bool& out) {
    if (!v.is_boolean()) return std::unexpected(command::invalid_type_text(v, "a boolean"));
    out = v.get<bool>();
    return {};
}

template <class N>
std::expected<void, Reason> read_number(const Json& v, N& out, std::string_view name) {
    // The target type's maximum is passed as the limit, 65535 for a 16-bit `N`; the narrowing cast
    // below relies on it.
    auto n = command::read_unsigned(v, std::numeric_limits<N>::max(), name);
    if (!n) return std::unexpected(n.error());
    out = static_cast<N>(*n);
    return {};
}

// `read` returns a whole list or an error, so `out` is replaced in one move and never holds half a
// list.
template <class T, class Read>
std::expected<void, Reason> read_list(const Json& v, std::vector<T>& out, Read read) {
    auto list = read(v);
    if (!list) return std::unexpected(list.error());
    out = std::move(*list);
    return {};
}

// The fields by position in the array form; the object form uses the same names.
constexpr std::array<std::string_view, 18> field_names = {
    "host",
    "port",
    "user",
    "auth",
    "serverId",
    "password",
    "keyPath",
    "passphrase",
    "term",
    "cols",
    "rows",
    "startup",
    "cwd",
    "applyQuorPreset",
    "jumpServerId",
    "forwards",
    "env",
    "shellIntegration",
};

// The case numbers are positions in `field_names` and also the array format itself. Moving or
// inserting a name means renumbering here and changes what existing arrays mean.
std::expected<void, Reason> read_field(std::size_t index, const Json& v, ConnectParams& p) {
    switch (index) {
        case 0: return read_text(v, p.host);
        case 1: return read_number(v, p.port, "u16");
        case 2: return read_text(v, p.user);
        case 3: return read_text(v, p.auth);
        case 4: return read_optional_text(v, p.server_id);
        case 5: return read_optional_text(v, p.password);
        case 6: return read_optional_text(v, p.key_path);
        case 7: return read_optional_text(v, p.passphrase);
        case 8: return read_text(v, p.term);
        case 9: return read_number(v, p.cols, "u32");
        case 10: return read_number(v, p.rows, "u32");
        case 11: return read_optional_text(v, p.startup);
        case 12: return read_optional_text(v, p.cwd);
        case 13: return read_bool(v, p.apply_quor_preset);
        case 14: return read_optional_text(v, p.jump_server_id);
        case 15: return read_list(v, p.forwards, config::read_forward_list_value);
        case 16: return read_list(v, p.env, config::read_env_list_value);
        case 17: return read_bool(v, p.shell_integration);
    }
    return {};
}

// Positions of the required fields, which must follow `field_names` if its order changes.
constexpr std::size_t host_index = 0, user_index = 2, auth_index = 3;

std::expected<ConnectParams, Reason> read_object(const Json& value) {
    std::vector<std::pair<std::string_view, const Json*>> entries;
    entries.reserve(value.size());
    for (const auto& [key, item] : value.items()) entries.emplace_back(key, &item);
    // Sorting makes the reported error independent of the order in which the object yields its
    // members: with both `port` and `cols` bad, `cols` is named. The array form would name `port`,
    // which comes first by position.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    ConnectParams p;
    std::array<bool, field_names.size()> seen{};
    for (const auto& [key, item] : entries) {
        auto it = std::find(field_names.begin(), field_names.end(), key);
        // Unknown names are ignored, unlike surplus elements in the array form, which are refused.
        if (it == field_names.end()) continue;
        auto index = static_cast<std::size_t>(it - field_names.begin());
        auto r = read_field(index, *item, p);
        if (!r) return std::unexpected(r.error());
        seen[index] = true;
    }
    // Presence is tracked apart from the value, so an empty host string counts as given;
    // `read_params` callers see a missing-field error only for an absent key.
    for (auto index : {host_index, user_index, auth_index}) {
        if (!seen[index]) return std::unexpected("missing field `" + std::string(field_names[index]) + "`");
    }
    return p;
}

std::expected<ConnectParams, Reason> read_array(const Json& value) {
    const auto size = value.size();
    if (size > field_names.size()) {
        return std::unexpected("invalid length " + std::to_string(size) + ", expected fewer elements in array");
    }
    ConnectParams p;
    for (std::size_t i = 0; i < size; ++i) {
        auto r = read_field(i, value[i], p);
        if (!r) return std::unexpected(r.error());
    }
    for (auto index : {host_index, user_index, auth_index}) {
        // The number reported is the position of the first required field that is missing, not the
        // array's size: an array holding just a host gives "invalid length 2", because user sits
        // at index 2. Four elements are enough; later ones may be left out.
        if (size <= index) {
            return std::unexpected("invalid length " + std::to_string(index) +
                                   ", expected struct ConnectParams with 18 elements");
        }
    }
    return p;
}

}  // namespace

std::expected<ConnectParams, std::string> read_connect_params(const Json& value) {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return std::unexpected(command::invalid_type_text(value, "struct ConnectParams"));
}

}  // namespace quorvane::ssh
