/*
 * Replaces a file by filling a temporary one in the same folder and renaming it over the target.
 * write_file_atomically creates, renames and, on failure, unlinks the temporary, while
 * write_synced fills, flushes and closes it. The flush must precede the rename, or a crash could
 * leave the target's name on incomplete contents. Writes go through write_chunk, which the whole
 * process shares.
 */
#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "util/os_error.h"
#include "util/unique_fd.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace quorvane::util {
namespace {

long system_write(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }

std::atomic<WriteChunk> write_chunk{system_write};

using Step = AtomicWriteFailure::Step;

std::unexpected<AtomicWriteFailure> failed(Step step, const std::filesystem::path& file, std::string text) {
    return std::unexpected(AtomicWriteFailure{step, file, std::move(text)});
}

std::expected<void, AtomicWriteFailure> write_synced(UniqueFd fd, const std::filesystem::path& temp,
                                                     std::string_view contents, mode_t mode) {
    // The creation mode passed through the umask: the file gets exactly `mode`.
    if (::fchmod(fd.get(), mode) != 0) return failed(Step::write, temp, last_os_error_text());
    // Loaded once, so a single file is written by one function even if another thread swaps it
    // meanwhile.
    const WriteChunk write = write_chunk.load();
    // A write may take only part of the data: if 4 of 10 bytes are accepted, the next turn offers
    // the other 6. Empty contents skip the loop and give an empty file.
    while (!contents.empty()) {
        auto n = write(fd.get(), contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(Step::write, temp, last_os_error_text());
        }
        // Trying again after zero bytes could loop forever, and errno holds no reason, hence the
        // fixed text.
        if (n == 0) return failed(Step::write, temp, "failed to write whole buffer");
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) return failed(Step::sync, temp, last_os_error_text());
    // release gives up ownership first, so the descriptor isn't closed twice. close is checked
    // because it can report a late write error.
    if (::close(fd.release()) != 0) return failed(Step::write, temp, last_os_error_text());
    return {};
}

}  // namespace

std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                              std::string_view contents, mode_t mode) {
    std::filesystem::path temp = target;
    temp += std::string(atomic_temporary_marker) + new_uuid_v4().substr(0, 8);
    // O_EXCL makes a name clash fail here, before any unlink, so another writer's file is neither
    // written nor removed.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd) return failed(Step::write, temp, last_os_error_text());
    if (auto written = write_synced(std::move(fd), temp, contents, mode); !written) {
        ::unlink(temp.c_str());
        return written;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // The error text is taken before unlink, which may change errno.
        auto error = failed(Step::replace, target, last_os_error_text());
        ::unlink(temp.c_str());
        return error;
    }
    // The rename itself reaches the disk only with its folder.
    if (UniqueFd folder(::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder) {
        ::fsync(folder.get());
    }
    return {};
}

std::string step_text(const AtomicWriteFailure& failure) {
    const char* step = failure.step == Step::write ? "write " : failure.step == Step::sync ? "sync "
                                                                                           : "replace ";
    return step + utf8_lossy(failure.file.native()) + ": " + failure.text;
}

// Null restores system_write, so write_synced can call the pointer without a test.
void set_write_chunk_for_tests(WriteChunk replacement) { write_chunk = replacement ? replacement : system_write; }

}  // namespace quorvane::util
