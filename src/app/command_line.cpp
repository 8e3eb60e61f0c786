/*
 * Reads the start folder and flags from the process arguments, and keeps that folder until the
 * page asks for it. The raw value from find_cwd_arg is meant to pass through normalize_cwd_arg
 * before set_initial_cwd stores it. The slot is shared by the whole process and guarded by its
 * mutex.
 */
#include "app/command_line.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "util/utf8.h"

namespace quorvane::app {
namespace {

constexpr std::string_view cwd_flag = "--cwd";
constexpr std::string_view cwd_prefix = "--cwd=";

struct InitialCwd {
    std::mutex mutex;
    std::optional<std::string> value;
};

InitialCwd& initial_cwd() {
    static InitialCwd slot;
    return slot;
}

}  // namespace

std::vector<std::string> command_line_args(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(util::utf8_lossy(argv[i]));
    return args;
}

std::optional<std::string> find_cwd_arg(std::span<const std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == cwd_flag) {
            // A trailing "--cwd" has no value and ends the search.
            if (i + 1 == args.size()) return std::nullopt;
            return args[i + 1];
        }
        // "--cwd=" alone yields an empty string, not nullopt.
        if (arg.size() > cwd_flag.size() && arg.starts_with(cwd_prefix)) return arg.substr(cwd_prefix.size());
    }
    return std::nullopt;
}

bool has_flag(std::span<const std::string> args, std::string_view flag) {
    for (const auto& arg : args) {
        if (arg == flag) return true;
    }
    return false;
}

std::string normalize_cwd_arg(std::string_view raw) {
    std::string text(util::trim_white_space(raw));
    if (text.empty()) return text;
    // A quoted drive root on a Windows command line loses its backslash to the closing quote.
    if (text.back() == '"') {
        text.pop_back();
        text += '\\';
    }
    // "D:\work\." becomes "D:\work". "C:\." shrinks to "C:", which on Windows means the drive's
    // current folder, so the backslash is put back.
    if (util::utf8_length(text) >= 2 && text.ends_with("\\.")) {
        text.resize(text.size() - 2);
        if (util::utf8_length(text) == 2 && text.back() == ':') text += '\\';
    }
    return text;
}

void set_initial_cwd(std::string cwd) {
    auto& slot = initial_cwd();
    std::lock_guard lock(slot.mutex);
    slot.value = std::move(cwd);
}

command::Result take_initial_cwd(const command::Call&) {
    auto& slot = initial_cwd();
    std::optional<std::string> taken;
    {
        std::lock_guard lock(slot.mutex);
        // Exchanging under the lock lets one caller get the folder; a plain move would leave the
        // optional engaged.
        taken = std::exchange(slot.value, std::nullopt);
    }
    if (!taken) return Json(nullptr);
    return Json(*taken);
}

}  // namespace quorvane::app
