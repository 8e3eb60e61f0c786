#pragma once
// Regular expressions that agents send (`read --grep`, `broadcast --to`). They run in linear time
// and their length is capped, so no pattern can make a request run or grow without bound.
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quorvane::coord::detail {

inline constexpr std::size_t max_pattern_bytes = 4096;

class Pattern {
public:
    // The compiled pattern, or the fault described for the user.
    static std::expected<Pattern, std::string> compile(std::string_view text);

    // Whether the pattern matches anywhere in `text`.
    bool found_in(std::string_view text) const;

private:
    explicit Pattern(std::shared_ptr<const re2::RE2> re) : re_(std::move(re)) {}
    std::shared_ptr<const re2::RE2> re_;
};

}  // namespace quorvane::coord::detail
