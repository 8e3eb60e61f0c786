#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace quorvane::insight {

using UtcInstant = std::chrono::sys_time<std::chrono::nanoseconds>;

// An RFC 3339 date-time with its offset, as the agents write them: "2025-01-31T12:00:00.123Z",
// "2025-01-31T14:00:00+02:00"; a space or a lower-case "t" may separate date and time, the offset
// may be "z" or "UTC" in any case (directly or after one space), and any number of fraction digits
// may follow the seconds (those past nanoseconds are dropped). A leap second 60 counts as the first
// second of the next minute. Anything else, out-of-range fields included, gives nothing.
std::optional<UtcInstant> parse_rfc3339(std::string_view text);

}  // namespace quorvane::insight
