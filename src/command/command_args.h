#pragma once
// A command's arguments are one struct per command, read once from the field list declared beside it:
//
//     struct SftpListArgs {
//         std::string id;
//         std::string path;
//         static constexpr auto fields() {
//             return std::tuple{arg("id", &SftpListArgs::id), path_arg("path", &SftpListArgs::path)};
//         }
//     };
//
// A handler receives the decoded struct, so it can read only what its row declared.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "util/json.h"

namespace quorvane::command {

// `path` is a string on the wire in the page's path text (util/page_path.h), taken as its bytes; a
// NUL in them is refused, which every system call would take as the end: "a.txt\0.bak" acts on "a.txt".
enum class ArgType { string,
                     path,
                     boolean,
                     u16,
                     u32,
                     u64,
                     string_list,
                     record };
enum class Presence { required,
                      optional };

// One declared argument of a command, as the page's command table shows it.
struct ArgSpec {
    std::string_view key;
    ArgType type;
    Presence presence = Presence::required;
    std::string_view record_name = {};  // "Server", "LocalParams", …: the record's type on the page
};

// The payload of one request: a JSON value, or raw bytes, which no command accepts.
struct Payload {
    Json json;
    bool raw_bytes = false;
};

// The JSON reader's description of a value of the wrong kind: "invalid type: string \"80\", expected u16".
std::string invalid_type_text(const Json& value, std::string_view expected);

// Reads a JSON number as an unsigned whole number no larger than `max`; `name` is "u16", "u32" or "u64".
std::expected<std::uint64_t, std::string> read_unsigned(const Json& value, std::uint64_t max, std::string_view name);

std::expected<std::string, std::string> read_string_arg(const Json& value);
std::expected<std::string, std::string> read_path_arg(const Json& value);
std::expected<bool, std::string> read_bool_arg(const Json& value);
std::expected<std::uint16_t, std::string> read_u16_arg(const Json& value);
std::expected<std::uint32_t, std::string> read_u32_arg(const Json& value);
std::expected<std::uint64_t, std::string> read_u64_arg(const Json& value);
std::expected<std::vector<std::string>, std::string> read_string_list_arg(const Json& value);

// Finds the declared argument in the payload: null for an optional one not given or given as null.
// Fails with "invalid args `<key>` for command `<name>`: <reason>".
std::expected<const Json*, std::string> find_arg(std::string_view command, const ArgSpec& spec, const Payload& payload);

// "invalid args `<key>` for command `<name>`: <reason>".
std::string arg_error(std::string_view command, std::string_view key, std::string_view reason);

namespace detail {
template <class M>
struct Member {
    using Value = M;
    static constexpr bool optional = false;
};
template <class T>
struct Member<std::optional<T>> {
    using Value = T;
    static constexpr bool optional = true;
};
}  // namespace detail

// One declared argument: its wire form and the member it fills. A `std::optional` member is an
// optional argument; an optional one not given leaves it empty.
template <class A, class M>
struct Field {
    using Value = typename detail::Member<M>::Value;
    ArgSpec spec;
    M A::*member;
    std::expected<Value, std::string> (*read)(const Json&);
};

template <class A, class M>
constexpr ArgSpec spec_of(std::string_view key, ArgType type, std::string_view record_name = {}) {
    return {key, type, detail::Member<M>::optional ? Presence::optional : Presence::required, record_name};
}

// An argument whose wire type follows from its member: std::string, bool, std::uint16_t, std::uint32_t,
// std::uint64_t or std::vector<std::string>, each maybe in a std::optional.
template <class A, class M>
constexpr Field<A, M> arg(std::string_view key, M A::*member) {
    using V = typename detail::Member<M>::Value;
    if constexpr (std::is_same_v<V, std::string>) {
        return {spec_of<A, M>(key, ArgType::string), member, read_string_arg};
    } else if constexpr (std::is_same_v<V, bool>) {
        return {spec_of<A, M>(key, ArgType::boolean), member, read_bool_arg};
    } else if constexpr (std::is_same_v<V, std::uint16_t>) {
        return {spec_of<A, M>(key, ArgType::u16), member, read_u16_arg};
    } else if constexpr (std::is_same_v<V, std::uint32_t>) {
        return {spec_of<A, M>(key, ArgType::u32), member, read_u32_arg};
    } else if constexpr (std::is_same_v<V, std::uint64_t>) {
        return {spec_of<A, M>(key, ArgType::u64), member, read_u64_arg};
    } else {
        static_assert(std::is_same_v<V, std::vector<std::string>>, "no wire type for this member");
        return {spec_of<A, M>(key, ArgType::string_list), member, read_string_list_arg};
    }
}

// A local or remote path: a string without NUL (see ArgType::path).
template <class A, class M>
constexpr Field<A, M> path_arg(std::string_view key, M A::*member) {
    static_assert(std::is_same_v<typename detail::Member<M>::Value, std::string>);
    return {spec_of<A, M>(key, ArgType::path), member, read_path_arg};
}

// A record read by its own rules; `name` is its type on the page ("Server", "Project[]").
template <class A, class M>
constexpr Field<A, M> record_arg(std::string_view key, M A::*member,
                                 std::expected<typename detail::Member<M>::Value, std::string> (*read)(const Json&),
                                 std::string_view name) {
    return {spec_of<A, M>(key, ArgType::record, name), member, read};
}

// The arguments of a command that takes none.
struct NoArgs {
    static constexpr auto fields() { return std::tuple<>{}; }
};

// The wire form of A's fields, in the order they are taken.
template <class A>
std::vector<ArgSpec> arg_specs() {
    return std::apply([](const auto&... field) { return std::vector<ArgSpec>{field.spec...}; }, A::fields());
}

// Takes A's declared arguments out of the payload in order; the first failure ends it.
template <class A>
std::expected<A, std::string> decode(std::string_view command, const Payload& payload) {
    A args{};
    std::string error;
    auto take = [&](const auto& field) {
        auto found = find_arg(command, field.spec, payload);
        if (!found) {
            error = std::move(found.error());
            return false;
        }
        if (!*found) return true;
        auto value = field.read(**found);
        if (!value) {
            error = arg_error(command, field.spec.key, value.error());
            return false;
        }
        args.*field.member = std::move(*value);
        return true;
    };
    const bool taken = std::apply([&](const auto&... field) { return (take(field) && ...); }, A::fields());
    if (!taken) return std::unexpected(std::move(error));
    return args;
}

}  // namespace quorvane::command
