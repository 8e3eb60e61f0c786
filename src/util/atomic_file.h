#pragma once
// The one way this program replaces a file it must not lose or show half-written (servers.toml,
// known_hosts, snapshots, hook files, exports, the program itself at an update).
//
// The guarantee: `contents` goes to a new temporary file beside `target`, named
// "<target's name>.tmp-<8 hex digits>" and created exclusively with exactly `mode`; it is written
// whole, flushed to disk, closed and renamed over `target`, and then the folder is flushed so the
// rename lasts too. A crash or a failure at any step leaves either the old file or the new one,
// never a part, and a failed write removes its temporary file, so it holds no disk space a full
// disk needs back. Writers of one target do not meet in one temporary file. Blocking.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::util {

// What a temporary file's name holds after the target's name.
inline constexpr std::string_view atomic_temporary_marker = ".tmp-";

struct AtomicWriteFailure {
    enum class Step { write,
                      sync,
                      replace };
    Step step;                   // write: creating, writing or closing the temporary; sync: its flush; replace: the rename
    std::filesystem::path file;  // the temporary file, or for `replace` the target
    std::string text;            // the system's text
};

std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                              std::string_view contents, mode_t mode);

// "write <temporary>: <text>", "sync <temporary>: <text>" or "replace <target>: <text>".
std::string step_text(const AtomicWriteFailure& failure);

// Test seam: the call that writes one chunk of a temporary file (defaults to ::write).
using WriteChunk = long (*)(int fd, const void* data, unsigned long size);
void set_write_chunk_for_tests(WriteChunk replacement);

}  // namespace quorvane::util
