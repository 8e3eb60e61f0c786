#pragma once
// A child program whose standard input and output are pipes held by the bench, as the benches
// that drive `quorvane --stdio` need it.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <expected>
#include <string>

extern char** environ;

namespace quorvane::bench {

struct StdioChild {
    pid_t pid = -1;
    int to_child = -1;    // its standard input
    int from_child = -1;  // its standard output
};

// Starts `binary` with `argument`, in this process's environment; the pipes' other ends are closed here.
inline std::expected<StdioChild, std::string> start_stdio_child(const std::string& binary, const char* argument) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return std::unexpected("no pipes");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return std::unexpected("no pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {binary.c_str(), argument, nullptr};
    StdioChild child;
    const int started = ::posix_spawn(&child.pid, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (started != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return std::unexpected("cannot start " + binary);
    }
    child.to_child = in[1];
    child.from_child = out[0];
    return child;
}

}  // namespace quorvane::bench
