/*
 * Turns the JSON "params" record into a LocalParams, checking each field through a small reader
 * for its kind. A reader returns either a value or an error text, and the first error ends the
 * parse.
 */
#include <limits>

#include "command/command_args.h"
#include "local/local.h"

namespace quorvane::local {
namespace {

using Failure = std::unexpected<std::string>;

// The result has three states: an error for a value of the wrong type, an empty optional for a
// missing key or null, else the text, which may be empty.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return Failure(command::invalid_type_text(*it, "a string"));
    return it->get<std::string>();
}

// The shell program and the starting folder go to exec and chdir, which would stop at a NUL:
// "/bin/sh\0-c" would run /bin/sh.
std::expected<std::optional<std::string>, std::string> optional_path(const Json& object, const char* key) {
    auto text = optional_text(object, key);
    // Tests the outer result, then the optional, before looking at the text; errors and absent
    // values pass through unchanged.
    if (text && *text && (*text)->find('\0') != std::string::npos) {
        return Failure(std::string("a path may not hold a NUL character"));
    }
    return text;
}

// Only a missing key gives `absent`; a null goes to read_unsigned like other values. A width of
// 70000 fits 32 bits and is cut to 65535 later, by clamped_window_size at launch.
std::expected<std::uint32_t, std::string> size_or(const Json& object, const char* key, std::uint32_t absent) {
    auto it = object.find(key);
    if (it == object.end()) return absent;
    auto n = command::read_unsigned(*it, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!n) return Failure(n.error());
    return static_cast<std::uint32_t>(*n);
}

// A missing key gives an empty list, but null is refused because it is not an array. One bad entry
// fails the whole list; repeated keys are kept in order.
std::expected<std::vector<EnvVar>, std::string> env_list(const Json& object) {
    std::vector<EnvVar> out;
    auto it = object.find("env");
    if (it == object.end()) return out;
    if (!it->is_array()) return Failure(command::invalid_type_text(*it, "a sequence"));
    for (const auto& entry : *it) {
        if (!entry.is_object()) return Failure(command::invalid_type_text(entry, "struct EnvVar"));
        EnvVar var;
        // Both fields are required, and "key" is checked first: {"key": "A"} fails with "missing
        // field `value`".
        for (auto [field, target] : {std::pair{"key", &var.key}, std::pair{"value", &var.value}}) {
            auto f = entry.find(field);
            if (f == entry.end()) return Failure(std::string("missing field `") + field + "`");
            if (!f->is_string()) return Failure(command::invalid_type_text(*f, "a string"));
            *target = f->get<std::string>();
        }
        out.push_back(std::move(var));
    }
    return out;
}

}  // namespace

// Fields are read in a fixed order, so with several bad ones the error names the earliest, and
// `params` is filled only once all have passed.
std::expected<LocalParams, std::string> parse_local_params(const Json& value) {
    if (!value.is_object()) return Failure(command::invalid_type_text(value, "struct LocalParams"));
    LocalParams params;
    auto shell = optional_path(value, "shell");
    if (!shell) return Failure(shell.error());
    auto cwd = optional_path(value, "cwd");
    if (!cwd) return Failure(cwd.error());
    auto cols = size_or(value, "cols", 80);
    if (!cols) return Failure(cols.error());
    auto rows = size_or(value, "rows", 24);
    if (!rows) return Failure(rows.error());
    auto startup = optional_text(value, "startup");
    if (!startup) return Failure(startup.error());
    auto env = env_list(value);
    if (!env) return Failure(env.error());
    params.shell = std::move(*shell);
    params.cwd = std::move(*cwd);
    params.cols = *cols;
    params.rows = *rows;
    params.startup = std::move(*startup);
    params.env = std::move(*env);
    return params;
}

}  // namespace quorvane::local
