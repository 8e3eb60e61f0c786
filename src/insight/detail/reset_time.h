#pragma once
#include <cstdint>
#include <limits>
#include <optional>

#include "util/json.h"

namespace quorvane::insight::detail {

// A reset time written as a whole number: seconds up to 100000000000, milliseconds above. A number
// with a fraction or exponent, one past the signed 64-bit range, or seconds whose milliseconds would
// leave it, gives none.
inline std::optional<std::int64_t> reset_time_ms(const Json& value) {
    std::int64_t n = 0;
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        n = static_cast<std::int64_t>(u);
    } else if (value.is_number_integer()) {
        n = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    constexpr std::int64_t last_seconds = 100'000'000'000;
    if (n > last_seconds) return n;
    std::int64_t ms = 0;
    if (__builtin_mul_overflow(n, 1000, &ms)) return std::nullopt;
    return ms;
}

}  // namespace quorvane::insight::detail
