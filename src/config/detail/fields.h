#pragma once
// The field tables of the records, made from the same lists as the structs, so a reader or
// writer that walks a table cannot disagree with the struct about names, types or order.
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/records.h"

namespace quorvane::config::detail {

enum class Need { defaulted,
                  required };

template <class R, class T>
struct FieldSpec {
    using Type = T;
    std::string_view key;
    T R::*member;
    Need need;
};

// Record<R>::name ("Server"), Record<R>::fields (a tuple of FieldSpec in declared order).
template <class R>
struct Record;

#define QUORVANE_FIELD_SPEC(key, type, absent, need) FieldSpec<Self, type>{#key, &Self::key, Need::need},

// The table of `Type`, called `record_name` in error texts ("struct KeyFile"). Kept defined so
// that other components can declare their own records (see json_text_record.h).
#define QUORVANE_RECORD_TABLE_NAMED(Type, record_name, list)                  \
    template <>                                                               \
    struct Record<Type> {                                                     \
        using Self = Type;                                                    \
        static constexpr std::string_view name = record_name;                 \
        static constexpr auto fields = std::tuple{list(QUORVANE_FIELD_SPEC)}; \
    };

#define QUORVANE_RECORD_TABLE(Type, list) QUORVANE_RECORD_TABLE_NAMED(Type, #Type, list)

QUORVANE_RECORD_TABLE(Forward, QUORVANE_FORWARD_FIELDS)
QUORVANE_RECORD_TABLE(EnvVar, QUORVANE_ENV_VAR_FIELDS)
QUORVANE_RECORD_TABLE(Folder, QUORVANE_FOLDER_FIELDS)
QUORVANE_RECORD_TABLE(Project, QUORVANE_PROJECT_FIELDS)
QUORVANE_RECORD_TABLE(Snippet, QUORVANE_SNIPPET_FIELDS)
QUORVANE_RECORD_TABLE(Server, QUORVANE_SERVER_FIELDS)
QUORVANE_RECORD_TABLE(Settings, QUORVANE_SETTINGS_FIELDS)
QUORVANE_RECORD_TABLE(Config, QUORVANE_CONFIG_FIELDS)

#undef QUORVANE_RECORD_TABLE

// The fields that name a file, a folder or a program for the system. Their readers refuse a NUL,
// which the system would take as the end of the name: a `keyRef` of "id\0.pub" would open "id".
template <class R>
constexpr bool is_path_field(std::string_view) {
    return false;
}
template <>
constexpr bool is_path_field<Server>(std::string_view key) {
    return key == "keyRef" || key == "cwd" || key == "path";
}
template <>
constexpr bool is_path_field<Snippet>(std::string_view key) {
    return key == "cwd";
}
template <>
constexpr bool is_path_field<Project>(std::string_view key) {
    return key == "path";
}
template <>
constexpr bool is_path_field<Settings>(std::string_view key) {
    return key == "defaultShell";
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};

template <class T>
concept IsRecord = requires { Record<T>::fields; };

template <class R>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<R>::fields)>>;

// Calls f(spec) for each field in declared order.
template <class R, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... spec) { (f(spec), ...); }, Record<R>::fields);
}

// Calls f(spec) for the field at `index` in declared order.
template <class R, class F>
constexpr void with_field(std::size_t index, F&& f) {
    std::size_t i = 0;
    for_each_field<R>([&](const auto& spec) {
        if (i++ == index) f(spec);
    });
}

// The position of the field a key names (exact bytes), or field_count<R> for any other key.
template <class R>
constexpr std::size_t field_index(std::string_view key) {
    std::size_t i = 0, found = field_count<R>;
    for_each_field<R>([&](const auto& spec) {
        if (found == field_count<R> && spec.key == key) found = i;
        ++i;
    });
    return found;
}

// "struct Server", and "struct Server with 21 elements" for a positional form that ends early.
template <class R>
std::string type_name() {
    return "struct " + std::string(Record<R>::name);
}

template <class R>
std::string positional_name() {
    constexpr auto n = field_count<R>;
    return type_name<R>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace quorvane::config::detail
