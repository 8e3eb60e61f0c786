#pragma once
// How the ops read the optional members of a request: a member of the wrong kind counts as absent.
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/json.h"

namespace quorvane::coord::detail {

// True only for the JSON value true.
inline bool flag_member(const Json& request, std::string_view key) {
    auto it = request.find(std::string(key));
    return it != request.end() && it->is_boolean() && it->get<bool>();
}

// A JSON integer written without sign, fraction or exponent, within 64 bits unsigned.
inline std::optional<std::uint64_t> unsigned_member(const Json& request, std::string_view key) {
    auto it = request.find(std::string(key));
    if (it == request.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace quorvane::coord::detail
