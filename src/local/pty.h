#pragma once
#include "util/unique_fd.h"
// Pseudo-terminals for local shells: open one, start a program on it as the leader of a new
// session, move bytes in and out without ever blocking teardown, resize it.
// Shared by the application and the daemon program; depends on nothing but the util library.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::local {

// Owns one file descriptor.
using util::UniqueFd;

struct WindowSize {
    std::uint16_t rows = 24;
    std::uint16_t cols = 80;
};

// The size fields hold 16 bits: a larger request gets the largest size, never its low bits.
inline WindowSize clamped_window_size(std::uint64_t cols, std::uint64_t rows) {
    constexpr std::uint64_t largest = 0xffff;
    return {static_cast<std::uint16_t>(rows < largest ? rows : largest),
            static_cast<std::uint16_t>(cols < largest ? cols : largest)};
}

// Both ends of a new pseudo-terminal. The master is non-blocking; both are close-on-exec.
struct Pty {
    UniqueFd master;
    UniqueFd slave;
};

// Fails with "openpty failed: <os error text>".
std::expected<Pty, std::string> open_pty(WindowSize size);

// TIOCSWINSZ on the master end; the kernel tells the foreground job with SIGWINCH.
std::expected<void, std::string> resize(int master, WindowSize size);

// Another descriptor for the master end, so a reader and a writer can each own one.
std::expected<UniqueFd, std::string> duplicate(int fd);

// What to start. `program` is a path, or a bare name searched on the PATH of `env`.
struct Command {
    std::string program;
    std::vector<std::string> args;  // after argv[0], which is `program`
    std::vector<std::string> env;   // the whole environment, "NAME=value" each
    // Started here when it is a folder the child can enter; else in HOME of `env`; else in ours.
    std::optional<std::string> cwd;
};

// A started program. The destructor of one that was never reaped kills its process group and
// reaps it, so no child outlives its owner as a running orphan or a zombie.
class Child {
public:
    explicit Child(pid_t pid) noexcept : pid_(pid) {}
    Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), reaped_(o.reaped_) {}
    Child& operator=(Child o) noexcept {
        std::swap(pid_, o.pid_);
        std::swap(reaped_, o.reaped_);
        return *this;
    }
    ~Child();

    pid_t pid() const noexcept { return pid_; }
    // Sends `signal` to the child alone; nothing happens once it has been reaped.
    void signal(int signal) const noexcept;
    // Blocks until the child ends and reaps it (this pid only). The wait status, or none when
    // it was already reaped.
    std::optional<int> wait() noexcept;

private:
    pid_t pid_;
    bool reaped_ = false;
};

// Starts `command` on `slave` (which it consumes, so end of stream reaches the master once the
// program and everything it started have closed the terminal). The child is the leader of a new
// session with the terminal as its controlling terminal and as descriptors 0, 1 and 2; every
// other descriptor is closed and every signal disposition and the signal mask are reset.
// A program that cannot be started fails at once with "spawn '<program>' failed: <os error text>"
// and leaves no child.
std::expected<Child, std::string> spawn(UniqueFd slave, const Command& command);

// Where a bare program name would be found on `path` (a colon-separated list); a name with a
// slash stands as it is. ENOENT (or EACCES when only non-executable matches exist) when none.
std::expected<std::string, int> resolve_program(const std::string& program, const std::string& path);

// Lets a blocked read_some or write_all return at teardown, when the far end may never close.
class WakeUp {
public:
    WakeUp();  // aborts when the kernel cannot give an eventfd: nothing could be stopped without it
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;
    // Wakes every current and later wait on it; stays signalled.
    void signal() const noexcept;
    bool signalled() const noexcept;
    int fd() const noexcept { return fd_.get(); }

private:
    UniqueFd fd_;
};

// Reads what the master end has, waiting until something arrives. 0 means end of stream (the
// terminal was hung up: EIO from the master) or that `stop` was signalled. Any other failure
// is the os error text.
std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer, const WakeUp& stop);

// Writes all of `bytes`, waiting while the terminal's input buffer is full. Fails with the os
// error text, or with "stopped" when `stop` was signalled first.
std::expected<void, std::string> write_all(int fd, std::span<const char> bytes, const WakeUp& stop);

}  // namespace quorvane::local
