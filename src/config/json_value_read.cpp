/*
 * Reads typed records from an already parsed JSON value. A small adapter presents the value to the
 * shared record reader, which asks for its kind first and then calls the matching accessor.
 * Objects are handed over with sorted keys, so the order of members in the input does not decide
 * which error is met first. Of a failure only the message is passed on.
 */
#include <algorithm>

#include "util/float_text.h"
#include "config/detail/read_engine.h"
#include "config/json_read.h"

namespace quorvane::config {
namespace {

using detail::Kind;

// A parsed JSON value seen through the reader's adapter.
class JsonValue {
public:
    static constexpr detail::Extra extra = detail::Extra::refused_length;

    // Keeps a pointer and copies nothing, so the JSON value must outlive the adapter and the views
    // taken from it.
    explicit JsonValue(const Json& v) : v_(&v) {}

    Kind kind() const {
        switch (v_->type()) {
            case Json::value_t::null: return Kind::null;
            case Json::value_t::boolean: return Kind::boolean;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned: return Kind::integer;
            case Json::value_t::number_float: return Kind::floating;
            case Json::value_t::string: return Kind::string;
            case Json::value_t::array: return Kind::array;
            case Json::value_t::object: return Kind::table;
            default: return Kind::date_time;  // binary: never made by parsing
        }
    }
    // This accessor and those below dereference the stored value directly, so the caller must have
    // checked kind() first.
    bool boolean() const { return *v_->get_ptr<const Json::boolean_t*>(); }
    // JSON integers are stored signed or unsigned. Widening both to 128 bits keeps the sign and
    // the full range, so 18446744073709551615 does not turn into -1 before the reader's range
    // check.
    __int128 integer() const {
        if (v_->is_number_unsigned()) return static_cast<__int128>(*v_->get_ptr<const Json::number_unsigned_t*>());
        return static_cast<__int128>(*v_->get_ptr<const Json::number_integer_t*>());
    }
    double floating() const { return *v_->get_ptr<const Json::number_float_t*>(); }
    std::string_view string() const { return v_->get_ref<const std::string&>(); }
    std::size_t size() const { return v_->size(); }
    JsonValue element(std::size_t i) const { return JsonValue((*v_)[i]); }

    std::vector<std::pair<std::string_view, JsonValue>> members() const {
        std::vector<std::pair<std::string_view, JsonValue>> out;
        for (auto it = v_->begin(); it != v_->end(); ++it) out.emplace_back(it.key(), JsonValue(it.value()));
        // Views compare as unsigned bytes, so "Z" comes before "a".
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

    // Supplies the middle of the reader's messages: 70000 for a 16-bit field gives "invalid value:
    // integer `70000`, expected u16".
    std::string found() const {
        switch (kind()) {
            case Kind::null: return "null";
            case Kind::boolean: return std::string("boolean `") + (boolean() ? "true" : "false") + "`";
            case Kind::integer:
                return "integer `" + (v_->is_number_unsigned() ? std::to_string(*v_->get_ptr<const Json::number_unsigned_t*>()) : std::to_string(*v_->get_ptr<const Json::number_integer_t*>())) + "`";
            case Kind::floating: return "floating point `" + util::float_text(floating(), util::FloatStyle::json) + "`";
            case Kind::string: return detail::string_found(string());
            case Kind::array: return "sequence";
            case Kind::table: return "map";
            case Kind::date_time: return "byte array";
        }
        return "value";
    }
    // A parsed value no longer knows its place in a text, so errors carry no position.
    std::optional<detail::Region> where() const { return std::nullopt; }
    Json to_json() const { return sorted_json(*v_); }
    std::string trailing_text(std::size_t) const { return "trailing characters"; }

private:
    const Json* v_;
};

// The target starts out value-initialized and is returned only on success. The key path collected
// in the error is dropped here.
template <class T>
std::expected<T, std::string> read_as(const Json& value) {
    T out{};
    if (auto s = detail::read_value(JsonValue(value), out); !s) return std::unexpected(std::move(s.error().message));
    return out;
}

}  // namespace

// Arrays keep their element order, but their elements are sorted inside; scalars are returned as a
// copy.
Json sorted_json(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& e : value) out.push_back(sorted_json(e));
        return out;
    }
    if (!value.is_object()) return value;
    // Pointers to the members avoid copying whole subtrees just to sort them; each one is copied
    // once, by the recursive call.
    std::vector<std::pair<std::string, const Json*>> members;
    for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &it.value());
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::object();
    // Inserting in sorted order gives the right result even if the object type keeps insertion
    // order.
    for (const auto& [key, member] : members) out[key] = sorted_json(*member);
    return out;
}

std::expected<Server, std::string> read_server_value(const Json& value) { return read_as<Server>(value); }
std::expected<Settings, std::string> read_settings_json(const Json& value) { return read_as<Settings>(value); }
std::expected<std::vector<Project>, std::string> read_project_list_value(const Json& value) {
    return read_as<std::vector<Project>>(value);
}
std::expected<std::vector<Snippet>, std::string> read_snippet_list_value(const Json& value) {
    return read_as<std::vector<Snippet>>(value);
}
std::expected<std::vector<Forward>, std::string> read_forward_list_value(const Json& value) {
    return read_as<std::vector<Forward>>(value);
}
std::expected<std::vector<EnvVar>, std::string> read_env_list_value(const Json& value) {
    return read_as<std::vector<EnvVar>>(value);
}

}  // namespace quorvane::config
