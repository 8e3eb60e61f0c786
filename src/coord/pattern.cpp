/*
 * Compiles a request's pattern once, after a size check, and searches texts for it with RE2, whose
 * matching time stays linear in the text.
 */
#include <re2/re2.h>

#include "coord/detail/pattern.h"

namespace quorvane::coord::detail {

std::expected<Pattern, std::string> Pattern::compile(std::string_view text) {
    if (text.size() > max_pattern_bytes) {
        return std::unexpected("pattern longer than " + std::to_string(max_pattern_bytes) + " bytes");
    }
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(re2::StringPiece(text.data(), text.size()), options);
    if (!re->ok()) return std::unexpected(re->error());
    return Pattern(std::move(re));
}

// Unanchored: `err` is found in `stderr`; a whole-line match needs `^` and `$`.
bool Pattern::found_in(std::string_view text) const {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

}  // namespace quorvane::coord::detail
