/*
 * Replaces the running process with a new start of its own program file. The path and the
 * arguments are both read back from /proc, then handed to `execv`, which ends every thread of the
 * old program when it succeeds. Code after that call therefore runs only on failure.
 */
#include "update/restart.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "command/runtime.h"
#include "util/os_error.h"
#include "util/read_text_file.h"

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view replaced_suffix = " (deleted)";

std::expected<std::vector<std::string>, std::string> own_arguments() {
    auto text = util::read_file_bytes("/proc/self/cmdline");
    if (!text) return std::unexpected(text.error());
    std::vector<std::string> args;
    std::string_view rest = *text;
    // Each argument ends in a NUL, so "app\0\0" gives "app" and an empty argument, which is kept.
    while (!rest.empty()) {
        auto end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (args.empty()) return std::unexpected(std::string("the program's arguments cannot be read"));
    return args;
}

std::expected<void, std::string> exec_again() {
    auto exe = running_executable();
    if (!exe) return std::unexpected("restart: " + exe.error());
    auto args = own_arguments();
    if (!args) return std::unexpected("restart: " + args.error());
    // These pointers refer into the strings of `args`, which must stay alive and unchanged until
    // `execv`; the list has to end in a null pointer.
    std::vector<char*> argv;
    for (auto& a : *args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Buffered output lives in the memory that `execv` discards, so it is written out first.
    std::fflush(nullptr);
    ::execv(exe->c_str(), argv.data());
    return std::unexpected("restart: " + util::last_os_error_text());
}

}  // namespace

std::expected<fs::path, std::string> running_executable() {
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return std::unexpected("the running executable cannot be found: " + ec.message());
    // "/opt/app (deleted)" becomes "/opt/app", where the new file now lies.
    if (exe.ends_with(replaced_suffix)) exe.resize(exe.size() - replaced_suffix.size());
    return fs::path(exe);
}

boost::asio::awaitable<command::Result> process_restart(const command::Call& call) {
    auto restarted = co_await command::run_blocking(call.app.runtime, exec_again);
    // Resumed only after a failed restart, so there is always an error to read.
    co_return std::unexpected(restarted.error());
}

}  // namespace quorvane::update
