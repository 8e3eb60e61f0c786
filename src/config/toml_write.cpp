#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "config/detail/fields.h"
#include "util/float_text.h"
#include "config/json_read.h"
#include "config/toml_form.h"

namespace quorvane::config {
namespace {

using Path = std::vector<std::string>;
using Written = std::expected<void, std::string>;

std::string toml_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string key_text(std::string_view key) {
    bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return bare ? std::string(key) : toml_string(key);
}

// Arrays of two or more values take one line per element, so a diff of the file shows which
// element changed.
std::string array_text(const std::vector<std::string>& elements) {
    if (elements.size() < 2) return elements.empty() ? "[]" : "[" + elements.front() + "]";
    std::string out = "[\n";
    for (const auto& e : elements) out += "    " + e + ",\n";
    return out + "]";
}

bool is_table_array(const Json& v) {
    return v.is_array() && !v.empty() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_object(); });
}

bool goes_under_header(const Json& v) { return v.is_object() || is_table_array(v); }

std::expected<std::string, std::string> json_text(const Json& v, bool on_key_line) {
    switch (v.type()) {
        case Json::value_t::null: return std::unexpected(std::string("unsupported null value"));
        case Json::value_t::boolean: return std::string(*v.get_ptr<const Json::boolean_t*>() ? "true" : "false");
        case Json::value_t::number_integer: return std::to_string(*v.get_ptr<const Json::number_integer_t*>());
        case Json::value_t::number_unsigned: {
            auto n = *v.get_ptr<const Json::number_unsigned_t*>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::unexpected("integer `" + std::to_string(n) + "` is out of range for TOML");
            }
            return std::to_string(n);
        }
        case Json::value_t::number_float: return util::float_text(*v.get_ptr<const Json::number_float_t*>(), util::FloatStyle::toml_value);
        case Json::value_t::string: return toml_string(v.get_ref<const std::string&>());
        case Json::value_t::array: {
            std::vector<std::string> elements;
            for (const auto& e : v) {
                auto t = json_text(e, false);
                if (!t) return t;
                elements.push_back(std::move(*t));
            }
            if (on_key_line) return array_text(elements);
            std::string out = "[";
            for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? ", " : "") + elements[i];
            return out + "]";
        }
        case Json::value_t::object: {
            if (v.empty()) return std::string("{}");
            std::string out = "{ ";
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                auto t = json_text(it.value(), false);
                if (!t) return t;
                out += (first ? "" : ", ") + key_text(it.key()) + " = " + *t;
                first = false;
            }
            return out + " }";
        }
        default: return std::unexpected(std::string("unsupported value type"));
    }
}

class DocumentWriter {
public:
    std::string text() && { return std::move(out_); }

    template <class R>
    Written record_body(const R& record, const Path& path) {
        Written status;
        // A table's own lines come first; its sub-tables follow in field order.
        detail::for_each_field<R>([&](const auto& spec) {
            if (status) status = key_line(spec.key, record.*spec.member);
        });
        detail::for_each_field<R>([&](const auto& spec) {
            if (status) status = sub_tables(child(path, spec.key), record.*spec.member);
        });
        return status;
    }

private:
    static Path child(const Path& path, std::string_view key) {
        Path p = path;
        p.emplace_back(key);
        return p;
    }

    void header(const Path& path, bool array_entry) {
        std::string joined;
        for (const auto& k : path) joined += (joined.empty() ? "" : ".") + key_text(k);
        out_ += array_entry ? "\n[[" + joined + "]]\n" : "\n[" + joined + "]\n";
    }

    void line(std::string_view key, const std::string& value) { out_ += key_text(key) + " = " + value + "\n"; }

    template <class T>
    Written key_line(std::string_view key, const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            line(key, toml_string(value));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            if (value) line(key, toml_string(*value));
        } else if constexpr (std::is_same_v<T, bool>) {
            line(key, value ? "true" : "false");
        } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t>) {
            line(key, std::to_string(value));
        } else if constexpr (std::is_same_v<T, float>) {
            // Widened to 64 bits first, so the stored text reads back as exactly the same value.
            line(key, util::float_text(static_cast<double>(value), util::FloatStyle::toml_value));
        } else if constexpr (std::is_same_v<T, double>) {
            line(key, util::float_text(value, util::FloatStyle::toml_value));
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            std::vector<std::string> elements;
            for (const auto& e : value) elements.push_back(toml_string(e));
            line(key, array_text(elements));
        } else if constexpr (std::is_same_v<T, std::optional<Json>>) {
            if (value && !goes_under_header(*value)) {
                auto t = json_text(*value, true);
                if (!t) return std::unexpected(t.error());
                line(key, *t);
            }
        } else if constexpr (detail::IsVector<T>::value) {
            if (value.empty()) line(key, "[]");
        }
        return {};
    }

    template <class T>
    Written sub_tables(const Path& path, const T& value) {
        if constexpr (std::is_same_v<T, StringMap>) {
            // The header stands even with no bindings, so the table is easy to find and fill in.
            header(path, false);
            for (const auto& [k, v] : value) line(k, toml_string(v));
        } else if constexpr (std::is_same_v<T, std::optional<Json>>) {
            if (value && goes_under_header(*value)) return json_tables(path, *value);
        } else if constexpr (detail::IsVector<T>::value) {
            if constexpr (detail::IsRecord<typename detail::IsVector<T>::Element>) {
                for (const auto& record : value) {
                    header(path, true);
                    if (auto s = record_body(record, path); !s) return s;
                }
            }
        } else if constexpr (detail::IsRecord<T>) {
            header(path, false);
            return record_body(value, path);
        }
        return {};
    }

    Written json_tables(const Path& path, const Json& value) {
        if (value.is_array()) {
            for (const auto& entry : value) {
                header(path, true);
                if (auto s = json_table_body(path, entry); !s) return s;
            }
            return {};
        }
        header(path, false);
        return json_table_body(path, value);
    }

    Written json_table_body(const Path& path, const Json& object) {
        const Json sorted = sorted_json(object);
        for (auto it = sorted.begin(); it != sorted.end(); ++it) {
            if (goes_under_header(it.value())) continue;
            auto t = json_text(it.value(), true);
            if (!t) return std::unexpected(t.error());
            line(it.key(), *t);
        }
        for (auto it = sorted.begin(); it != sorted.end(); ++it) {
            if (!goes_under_header(it.value())) continue;
            if (auto s = json_tables(child(path, it.key()), it.value()); !s) return s;
        }
        return {};
    }

    std::string out_;
};

}  // namespace

std::expected<std::string, std::string> write_store_toml(const Config& config) {
    DocumentWriter writer;
    if (auto s = writer.record_body(config, {}); !s) return std::unexpected(s.error());
    return std::move(writer).text();
}

}  // namespace quorvane::config
