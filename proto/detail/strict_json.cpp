#include "proto/detail/strict_json.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace quorvane::proto::detail {
namespace {

using nlohmann::json;

class TreeBuilder {
public:
    bool null() { return add(JsonValue{}); }
    bool boolean(bool b) {
        JsonValue v;
        v.type = JsonValue::Type::boolean;
        v.boolean = b;
        return add(std::move(v));
    }
    bool number_integer(json::number_integer_t n) {
        JsonValue v;
        v.type = JsonValue::Type::negative;
        v.negative = n;
        return add(std::move(v));
    }
    bool number_unsigned(json::number_unsigned_t n) {
        JsonValue v;
        v.type = JsonValue::Type::unsigned_integer;
        v.unsigned_integer = n;
        return add(std::move(v));
    }
    bool number_float(json::number_float_t, const json::string_t& written) {
        JsonValue v;
        v.type = JsonValue::Type::floating;
        v.text = written;
        return add(std::move(v));
    }
    bool string(json::string_t& s) {
        JsonValue v;
        v.type = JsonValue::Type::string;
        v.text = std::move(s);
        return add(std::move(v));
    }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(JsonValue::Type::object); }
    bool key(json::string_t& k) {
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::Type::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        if (root_) return fail("trailing characters at byte " + std::to_string(position));
        std::string what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest is the reader's wording.
        if (auto at = what.find("] "); what.starts_with("[json.exception.") && at != std::string::npos) {
            what.erase(0, at + 2);
        }
        return fail(what);
    }

    std::expected<JsonValue, std::string> result() {
        if (!error_.empty()) return std::unexpected(error_);
        if (!root_) return std::unexpected("EOF while parsing a value");
        return std::move(*root_);
    }

private:
    bool fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    bool open(JsonValue::Type type) {
        if (stack_.size() >= max_json_depth) return fail("nesting deeper than " + std::to_string(max_json_depth));
        JsonValue v;
        v.type = type;
        stack_.push_back(std::move(v));
        if (type == JsonValue::Type::object) keys_.emplace_back();
        return true;
    }
    bool close() {
        JsonValue v = std::move(stack_.back());
        stack_.pop_back();
        if (v.type == JsonValue::Type::object) keys_.pop_back();
        return add(std::move(v));
    }
    bool add(JsonValue v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        auto& top = stack_.back();
        if (top.type == JsonValue::Type::array) top.items.push_back(std::move(v));
        else top.members.push_back(JsonMember{keys_.back(), std::move(v)});
        return true;
    }

    std::vector<JsonValue> stack_;
    std::vector<std::string> keys_;
    std::optional<JsonValue> root_;
    std::string error_;
};

}  // namespace

std::expected<JsonValue, std::string> parse_strict_json(std::string_view text) {
    if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) {
        return std::unexpected("EOF while parsing a value");
    }
    TreeBuilder builder;
    try {
        json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return builder.result();
}

std::string describe(const JsonValue& v) {
    switch (v.type) {
        case JsonValue::Type::null: return "null";
        case JsonValue::Type::boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
        case JsonValue::Type::negative: return "integer `" + std::to_string(v.negative) + "`";
        case JsonValue::Type::unsigned_integer: return "integer `" + std::to_string(v.unsigned_integer) + "`";
        case JsonValue::Type::floating: return "floating point `" + v.text + "`";
        case JsonValue::Type::string: return "string " + json(v.text).dump(-1, ' ', false, json::error_handler_t::replace);
        case JsonValue::Type::array: return "sequence";
        case JsonValue::Type::object: return "map";
    }
    return "value";
}

}  // namespace quorvane::proto::detail
