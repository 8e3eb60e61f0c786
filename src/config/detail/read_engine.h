#pragma once
// The one record reader. It walks a record's field table over a value adapter, so the TOML
// document, a parsed JSON argument and JSON text are read by the same rules and give the same
// texts. An adapter V provides:
//   Kind kind(); bool boolean(); __int128 integer(); double floating(); std::string_view string();
//   std::size_t size(); V element(i); members() -> vector<pair<string_view, V>> in visit order;
//   std::string found() (the value described for an error); std::optional<Region> where();
//   Json to_json(); static constexpr Extra extra (what a too-long positional record does).
#include <algorithm>
#include <array>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/detail/fields.h"

namespace quorvane::config::detail {

enum class Kind { null,
                  boolean,
                  integer,
                  floating,
                  string,
                  array,
                  table,
                  date_time };

// What a positional record with values beyond its last field does.
enum class Extra { ignored,
                   refused_length,
                   refused_trailing };

// A span of the document text: 1-based line and column (in characters), the end exclusive.
struct Region {
    int line = 0;
    int column = 0;
    int end_line = 0;
    int end_column = 0;
};

struct ReadError {
    std::string message;
    std::optional<Region> where;
    std::vector<std::string> keys;  // outermost first
};

template <class T>
using Read = std::expected<T, ReadError>;
using Status = std::expected<void, ReadError>;

// The description of a string inside an error: string "text", quotes, backslashes and control
// characters escaped.
std::string string_found(std::string_view text);

template <class V>
ReadError error_at(const V& v, std::string message) {
    return ReadError{std::move(message), v.where(), {}};
}

template <class V>
std::unexpected<ReadError> invalid_type(const V& v, std::string_view expected) {
    return std::unexpected(error_at(v, "invalid type: " + v.found() + ", expected " + std::string(expected)));
}

template <class R, class V>
Read<R> read_record(const V& v);

template <class V, class Int>
Status read_unsigned(const V& v, Int& out, std::string_view name) {
    if (v.kind() != Kind::integer) return invalid_type(v, name);
    auto n = v.integer();
    if (n < 0 || n > static_cast<__int128>(std::numeric_limits<Int>::max())) {
        return std::unexpected(error_at(v, "invalid value: " + v.found() + ", expected " + std::string(name)));
    }
    out = static_cast<Int>(n);
    return {};
}

// The nearest value of the field's width; past the 32-bit range that is an infinity of the same
// sign (a plain conversion would be undefined there).
template <class F>
F narrow_float(double d) {
    if constexpr (std::is_same_v<F, float>) {
        constexpr double overflow = 0x1.ffffffp127;  // halfway between the largest float and 2^128
        if (d >= overflow) return std::numeric_limits<float>::infinity();
        if (d <= -overflow) return -std::numeric_limits<float>::infinity();
    }
    return static_cast<F>(d);
}

// A null float is the field's default: a stored value that is not finite is answered as null, and
// reading such an answer back must not fail a later save.
template <class V, class F>
Status read_float(const V& v, F& out, std::string_view name) {
    switch (v.kind()) {
        case Kind::null: return {};
        case Kind::integer: out = static_cast<F>(v.integer()); return {};
        case Kind::floating: out = narrow_float<F>(v.floating()); return {};
        default: return invalid_type(v, name);
    }
}

template <class V, class T>
Status read_value(const V& v, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (v.kind() != Kind::string) return invalid_type(v, "a string");
        out = std::string(v.string());
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (v.kind() == Kind::null) {
            out.reset();
        } else {
            if (v.kind() != Kind::string) return invalid_type(v, "a string");
            out = std::string(v.string());
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.kind() != Kind::boolean) return invalid_type(v, "a boolean");
        out = v.boolean();
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return read_unsigned(v, out, "u16");
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return read_unsigned(v, out, "u32");
    } else if constexpr (std::is_same_v<T, float>) {
        return read_float(v, out, "f32");
    } else if constexpr (std::is_same_v<T, double>) {
        return read_float(v, out, "f64");
    } else if constexpr (std::is_same_v<T, std::optional<Json>>) {
        if (v.kind() == Kind::null) {
            out.reset();
        } else {
            out = v.to_json();
        }
    } else if constexpr (std::is_same_v<T, StringMap>) {
        if (v.kind() != Kind::table) return invalid_type(v, "a map");
        StringMap map;
        for (const auto& [key, value] : v.members()) {
            std::string text;
            if (auto s = read_value(value, text); !s) {
                s.error().keys.insert(s.error().keys.begin(), std::string(key));
                return s;
            }
            map.insert_or_assign(std::string(key), std::move(text));
        }
        out = std::move(map);
    } else if constexpr (IsVector<T>::value) {
        using Element = typename IsVector<T>::Element;
        if (v.kind() != Kind::array) return invalid_type(v, "a sequence");
        T list;
        list.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            if constexpr (IsRecord<Element>) {
                auto r = read_record<Element>(v.element(i));
                if (!r) return std::unexpected(std::move(r.error()));
                list.push_back(std::move(*r));
            } else {
                Element e{};
                if (auto s = read_value(v.element(i), e); !s) return s;
                list.push_back(std::move(e));
            }
        }
        out = std::move(list);
    } else {
        static_assert(IsRecord<T>, "a field type the reader does not know");
        auto r = read_record<T>(v);
        if (!r) return std::unexpected(std::move(r.error()));
        out = std::move(*r);
    }
    return {};
}

inline constexpr std::string_view nul_in_path_text = "a path may not hold a NUL character";

// Only text can be a path; the other kinds pass.
template <class V, class T>
Status refuse_nul(const V& v, const T& value) {
    const std::string* text = nullptr;
    if constexpr (std::is_same_v<T, std::string>) text = &value;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) text = value ? &*value : nullptr;
    if (text && text->find('\0') != std::string::npos) return std::unexpected(error_at(v, std::string(nul_in_path_text)));
    return {};
}

template <class R, class V>
Status read_field_at(const V& v, std::size_t index, R& record) {
    Status status;
    with_field<R>(index, [&](const auto& spec) {
        status = read_value(v, record.*spec.member);
        if (status && is_path_field<R>(spec.key)) status = refuse_nul(v, record.*spec.member);
    });
    return status;
}

template <class R, class V>
Read<R> read_keyed(const V& v, const std::vector<std::pair<std::string_view, V>>& members) {
    constexpr auto count = field_count<R>;
    R record{};
    std::array<bool, count> seen{};
    for (const auto& [key, value] : members) {
        auto index = field_index<R>(key);
        if (index == count) continue;
        if (seen[index]) return std::unexpected(error_at(value, "duplicate field `" + std::string(key) + "`"));
        seen[index] = true;
        if (auto s = read_field_at(value, index, record); !s) {
            s.error().keys.insert(s.error().keys.begin(), std::string(key));
            return std::unexpected(std::move(s.error()));
        }
    }
    std::optional<std::string_view> missing;
    std::size_t i = 0;
    for_each_field<R>([&](const auto& spec) {
        if (!missing && spec.need == Need::required && !seen[i]) missing = spec.key;
        ++i;
    });
    if (missing) return std::unexpected(error_at(v, "missing field `" + std::string(*missing) + "`"));
    return record;
}

template <class R, class V>
Read<R> read_positional(const V& v) {
    constexpr auto count = field_count<R>;
    const auto size = v.size();
    R record{};
    for (std::size_t i = 0; i < std::min(size, count); ++i) {
        if (auto s = read_field_at(v.element(i), i, record); !s) return std::unexpected(std::move(s.error()));
    }
    // The count in the message is the position of the first required field the array lacks.
    std::optional<std::size_t> missing;
    std::size_t i = 0;
    for_each_field<R>([&](const auto& spec) {
        if (!missing && spec.need == Need::required && i >= size) missing = i;
        ++i;
    });
    if (missing) {
        return std::unexpected(
            error_at(v, "invalid length " + std::to_string(*missing) + ", expected " + positional_name<R>()));
    }
    if (size > count) {
        if constexpr (V::extra == Extra::refused_length) {
            return std::unexpected(
                error_at(v, "invalid length " + std::to_string(size) + ", expected fewer elements in array"));
        } else if constexpr (V::extra == Extra::refused_trailing) {
            return std::unexpected(error_at(v.element(count), v.trailing_text(count)));
        }
    }
    return record;
}

template <class R, class V>
Read<R> read_record(const V& v) {
    switch (v.kind()) {
        case Kind::table: return read_keyed<R>(v, v.members());
        case Kind::array: return read_positional<R>(v);
        // A TOML date-time reaches a record reader as a map none of whose keys is a field.
        case Kind::date_time: return read_keyed<R>(v, {});
        default: return invalid_type(v, type_name<R>());
    }
}

}  // namespace quorvane::config::detail
