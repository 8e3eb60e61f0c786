#pragma once
// The agents' logs are lines of one JSON value each. They are read with simdjson, which needs
// readable padding after the text; `PaddedText` owns a text with that padding, so no line handed to
// the parser can lack it.
#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_parse.h"
#include "util/utf8.h"

namespace quorvane::insight::detail {

class PaddedText {
public:
    explicit PaddedText(std::string bytes = {}) : size_(bytes.size()), bytes_(std::move(bytes)) { pad(); }

    // Replaces the text with its part from byte `keep_from` on, followed by what `fill(std::string&)`
    // appends to it. The room of the last text is used again, which saves faulting fresh pages in
    // for each read; false, and no text, when `fill` fails.
    template <class Fill>
    bool refill(std::size_t keep_from, Fill&& fill) {
        bytes_.resize(size_);
        bytes_.erase(0, keep_from);
        bool filled = fill(bytes_);
        size_ = filled ? bytes_.size() : 0;
        bytes_.resize(size_);
        pad();
        return filled;
    }
    void release_if_larger_than(std::size_t bytes) {
        if (bytes_.capacity() > bytes) *this = PaddedText();
    }

    std::string_view text() const { return {bytes_.data(), size_}; }

private:
    void pad() { bytes_.append(simdjson::SIMDJSON_PADDING, '\0'); }

    std::size_t size_;
    std::string bytes_;
};

// One trimmed line parsed as one JSON value. `line` must lie inside a `PaddedText`, whose padding
// the parser reads past the line's end. The value lives in `parser` until its next parse.
inline std::optional<simdjson::dom::element> parse_json_line(simdjson::dom::parser& parser, std::string_view line) {
    simdjson::dom::element value;
    auto error = parser.parse(line.data(), line.size(), false).get(value);
    if (error == simdjson::SUCCESS) return value;
    if (error != simdjson::NUMBER_ERROR && error != simdjson::NUMBER_OUT_OF_RANGE) return std::nullopt;
    // A number past 64 bits is still JSON: read such a rare line with the lenient reader, which
    // keeps that number as a float, and look at it in that form. The parser keeps its own copy of
    // the strings, so the value outlives `again`.
    auto lenient = util::parse_json(line);
    if (!lenient) return std::nullopt;
    PaddedText again(lenient->dump(-1, ' ', false, Json::error_handler_t::replace));
    if (parser.parse(again.text().data(), again.text().size(), false).get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}

// Calls `f(line)` for each line of `text` with its line feed and a carriage return before it
// removed, trimmed of white space; a last line without a line feed counts. `f` returns false to
// stop.
template <class F>
void for_each_trimmed_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start < text.size()) {
        const char* nl = static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
        std::size_t end = nl ? static_cast<std::size_t>(nl - text.data()) : text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(util::trim_white_space(line))) return;
    }
}

// Calls `f(element)` for each line of the first `length` bytes of `text` that parses as one JSON
// value; empty lines are skipped.
template <class F>
void for_each_json_line(simdjson::dom::parser& parser, const PaddedText& text, std::size_t length, F&& f) {
    for_each_trimmed_line(text.text().substr(0, length), [&](std::string_view line) {
        if (line.empty()) return true;
        if (auto value = parse_json_line(parser, line)) f(*value);
        return true;
    });
}

// The member `key` of `value` when it is a non-negative integer written without fraction or
// exponent; 0 in every other case.
inline std::uint64_t json_get_u64(simdjson::dom::element value, std::string_view key) {
    simdjson::dom::element member;
    if (!value.is_object() || value.get_object().at_key(key).get(member) != simdjson::SUCCESS) return 0;
    switch (member.type()) {
        case simdjson::dom::element_type::INT64: {
            std::int64_t n = 0;
            if (member.get_int64().get(n) != simdjson::SUCCESS || n < 0) return 0;
            return static_cast<std::uint64_t>(n);
        }
        case simdjson::dom::element_type::UINT64: {
            std::uint64_t n = 0;
            return member.get_uint64().get(n) == simdjson::SUCCESS ? n : 0;
        }
        default: return 0;
    }
}

// The member `key` of `value` when `value` is an object that has it, whatever its type.
inline std::optional<simdjson::dom::element> json_member(simdjson::dom::element value, std::string_view key) {
    simdjson::dom::element member;
    if (!value.is_object() || value.get_object().at_key(key).get(member) != simdjson::SUCCESS) return std::nullopt;
    return member;
}

// The member `key` of `value` when it is a string.
inline std::optional<std::string_view> json_get_string(simdjson::dom::element value, std::string_view key) {
    std::string_view text;
    if (!value.is_object() || value.get_object().at_key(key).get_string().get(text) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return text;
}

}  // namespace quorvane::insight::detail
