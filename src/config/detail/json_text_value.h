#pragma once
// A node of JSON text seen through the record reader's adapter (read_engine.h): members in
// document order, repeated keys included, and every error placed at the value's line and column.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/float_text.h"
#include "config/detail/read_engine.h"
#include "config/json_read.h"
#include "config/json_text.h"

namespace quorvane::config::detail {

class JsonTextValue {
public:
    using Node = JsonTextNode;
    static constexpr Extra extra = Extra::refused_trailing;

    explicit JsonTextValue(const Node& n) : n_(&n) {}

    Kind kind() const {
        switch (n_->kind) {
            case Node::Kind::null: return Kind::null;
            case Node::Kind::boolean: return Kind::boolean;
            case Node::Kind::integer:
            case Node::Kind::unsigned_integer: return Kind::integer;
            case Node::Kind::floating: return Kind::floating;
            case Node::Kind::string: return Kind::string;
            case Node::Kind::array: return Kind::array;
            case Node::Kind::object: return Kind::table;
        }
        return Kind::null;
    }
    bool boolean() const { return n_->boolean; }
    __int128 integer() const {
        return n_->kind == Node::Kind::unsigned_integer ? static_cast<__int128>(n_->unsigned_integer)
                                                        : static_cast<__int128>(n_->integer);
    }
    double floating() const { return n_->floating; }
    std::string_view string() const { return n_->string; }
    std::size_t size() const { return n_->elements.size(); }
    JsonTextValue element(std::size_t i) const { return JsonTextValue(n_->elements[i]); }

    std::vector<std::pair<std::string_view, JsonTextValue>> members() const {
        std::vector<std::pair<std::string_view, JsonTextValue>> out;
        for (const auto& [k, v] : n_->members) out.emplace_back(k, JsonTextValue(v));
        return out;
    }

    std::string found() const {
        switch (n_->kind) {
            case Node::Kind::null: return "null";
            case Node::Kind::boolean: return std::string("boolean `") + (n_->boolean ? "true" : "false") + "`";
            case Node::Kind::integer: return "integer `" + std::to_string(n_->integer) + "`";
            case Node::Kind::unsigned_integer: return "integer `" + std::to_string(n_->unsigned_integer) + "`";
            case Node::Kind::floating: return "floating point `" + util::float_text(n_->floating, util::FloatStyle::json) + "`";
            case Node::Kind::string: return string_found(n_->string);
            case Node::Kind::array: return "sequence";
            case Node::Kind::object: return "map";
        }
        return "value";
    }

    std::optional<Region> where() const { return Region{n_->line, n_->column, n_->line, n_->column}; }

    // A schedule object in JSON text: the last of a repeated member wins.
    Json to_json() const {
        switch (n_->kind) {
            case Node::Kind::null: return nullptr;
            case Node::Kind::boolean: return n_->boolean;
            case Node::Kind::integer: return n_->integer;
            case Node::Kind::unsigned_integer: return n_->unsigned_integer;
            case Node::Kind::floating: return n_->floating;
            case Node::Kind::string: return n_->string;
            case Node::Kind::array: {
                Json out = Json::array();
                for (const auto& e : n_->elements) out.push_back(JsonTextValue(e).to_json());
                return out;
            }
            case Node::Kind::object: {
                Json out = Json::object();
                for (const auto& [k, v] : n_->members) out[k] = JsonTextValue(v).to_json();
                return sorted_json(out);
            }
        }
        return nullptr;
    }

    std::string trailing_text(std::size_t) const { return "trailing characters"; }

private:
    const Node* n_;
};

// Reads a value of type T (a record, a list of records, …) from a node. An error reads
// "<message> at line L column C".
template <class T>
std::expected<T, std::string> read_json_text_as(const JsonTextNode& node) {
    T out{};
    if (auto s = read_value(JsonTextValue(node), out); !s) {
        const auto& e = s.error();
        std::string text = e.message;
        if (e.where) text += " at line " + std::to_string(e.where->line) + " column " + std::to_string(e.where->column);
        return std::unexpected(text);
    }
    return out;
}

}  // namespace quorvane::config::detail
