#pragma once
#include <any>
#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/json.h"

namespace quorvane::command {

// `path` is a string on the wire in the page's path text (util/page_path.h), taken as its bytes; a
// NUL in them is refused, which every system call would take as the end: "a.txt\0.bak" acts on "a.txt".
enum class ArgType { string, path, boolean, u16, u32, u64, string_list, record };
enum class Presence { required, optional };

// Reads one record argument (a `Server`, `Settings`, …) by that record's own rules.
using RecordReader = std::expected<std::any, std::string> (*)(const Json&);

// One declared argument of a command, in the order the command takes them.
struct ArgSpec {
    std::string_view key;
    ArgType type;
    Presence presence = Presence::required;
    RecordReader read_record = nullptr;
    std::string_view record_name = {};  // "Server", "LocalParams", …: for the command table's check
};

// The payload of one request: a JSON value, or raw bytes, which no command accepts.
struct Payload {
    Json json;
    bool raw_bytes = false;
};

// The arguments of one request after every declared one has been taken and checked.
// Numbers of every width are held as u64; an optional argument not given is absent.
class Args {
public:
    using Value = std::variant<bool, std::uint64_t, std::string, std::vector<std::string>, std::any>;

    void set(std::string_view key, Value value) { values_.emplace_back(key, std::move(value)); }

    // The value of a declared argument; T is bool, std::uint64_t, std::string (also for a path),
    // std::vector<std::string>, or a record type. A wrong key or type is a programming error.
    template <class T>
    const T& get(std::string_view key) const {
        const T* v = find<T>(key);
        if (!v) throw std::logic_error("argument `" + std::string(key) + "` was not taken");
        return *v;
    }

    template <class T>
    std::optional<T> get_optional(std::string_view key) const {
        const T* v = find<T>(key);
        return v ? std::optional<T>(*v) : std::nullopt;
    }

private:
    template <class T>
    const T* find(std::string_view key) const {
        for (const auto& [k, v] : values_) {
            if (k != key) continue;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::string> ||
                          std::is_same_v<T, std::vector<std::string>>) {
                return std::get_if<T>(&v);
            } else {
                const auto* any = std::get_if<std::any>(&v);
                return any ? std::any_cast<T>(any) : nullptr;
            }
        }
        return nullptr;
    }

    std::vector<std::pair<std::string_view, Value>> values_;
};

// Takes the declared arguments out of the payload in order. The first failure ends it with
// "invalid args `<key>` for command `<name>`: <reason>".
std::expected<Args, std::string> take_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                           const Payload& payload);

// The JSON reader's description of a value of the wrong kind: "invalid type: string \"80\", expected u16".
std::string invalid_type_text(const Json& value, std::string_view expected);

// Reads a JSON number as an unsigned whole number no larger than `max`; `name` is "u16", "u32" or "u64".
std::expected<std::uint64_t, std::string> read_unsigned(const Json& value, std::uint64_t max, std::string_view name);

}  // namespace quorvane::command
