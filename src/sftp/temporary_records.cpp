/*
 * Keeps a local note of each remote temporary file, so that one left behind can be deleted later.
 * Each record is a file named by a fresh UUID, in a folder per server, whose whole content is the
 * remote path. A caller records a path, keeps the returned name and drops the record by it;
 * clearing reads what remains and removes those files from the server. Local file work goes
 * through run_blocking, off the coroutine.
 */
#include "sftp/detail/temporary_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <filesystem>
#include <vector>

#include "sftp/detail/data_folder.h"
#include "sftp/detail/temporary_name.h"
#include "util/read_text_file.h"
#include "util/unique_fd.h"
#include "util/uuid.h"

namespace quorvane::sftp::detail {
namespace {

namespace fs = std::filesystem;

// A server id may hold any byte; in hex it is always one plain file name.
std::expected<fs::path, std::string> server_folder(std::string_view server) {
    auto data = data_folder();
    if (!data) return std::unexpected(data.error());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so a byte above 0x7F cannot give a negative index. Two digits per byte keep
    // different ids apart: "a/" becomes "612f".
    for (unsigned char c : server) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return *data / "sftp-temporaries" / hex;
}

// The remote paths are the user's file names: only the user may read them.
bool make_private_folders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder.parent_path().parent_path(), error);
    if (error) return false;
    // Parent first, as mkdir makes one level only. A folder that already exists is accepted with
    // the mode it has.
    for (const auto& own : {folder.parent_path(), folder}) {
        if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool write_record(const fs::path& file, std::string_view bytes) {
    // O_EXCL refuses an existing file, so no record is ever overwritten.
    util::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    // A write may take only part of the bytes, so the rest is offered again until none is left.
    while (!bytes.empty()) {
        const auto n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

struct Record {
    std::string name;
    std::string path;
};

std::vector<Record> read_records(const std::string& server) {
    std::vector<Record> records;
    auto folder = server_folder(server);
    if (!folder) return records;
    std::error_code error;
    // A folder that cannot be opened, such as one never made, sets the error and yields no
    // records.
    for (const auto& entry : fs::directory_iterator(*folder, error)) {
        auto bytes = util::read_file_bytes(entry.path());
        if (bytes) records.push_back({entry.path().filename().native(), std::move(*bytes)});
    }
    return records;
}

void remove_record(const std::string& server, const std::string& record) {
    auto folder = server_folder(server);
    if (folder) (void)::unlink((*folder / record).c_str());
}

bool has_temporary_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return is_temporary_name(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> record_temporary(command::Runtime& runtime, std::string server, std::string path) {
    if (server.empty()) co_return std::nullopt;
    auto job = [server = std::move(server), path = std::move(path)]() -> std::expected<std::string, std::string> {
        auto folder = server_folder(server);
        if (!folder || !make_private_folders(*folder)) return std::unexpected(std::string("not recorded"));
        auto name = util::new_uuid_v4();
        if (!write_record(*folder / name, path)) {
            // A write that stopped partway leaves a cut-off path, which must not be read back as a
            // record.
            remove_record(server, name);
            return std::unexpected(std::string("not recorded"));
        }
        return name;
    };
    auto written = co_await command::run_blocking(runtime, job);
    // An empty result means no record exists, whether the server id was empty or the write failed.
    co_return written ? std::optional(std::move(*written)) : std::nullopt;
}

boost::asio::awaitable<void> drop_temporary_record(command::Runtime& runtime, std::string server, std::string record) {
    auto job = [server = std::move(server), record = std::move(record)]() -> std::expected<void, std::string> {
        remove_record(server, record);
        return {};
    };
    (void)co_await command::run_blocking(runtime, job);
}

boost::asio::awaitable<void> clear_left_temporaries(command::Runtime& runtime, const SftpClient& sftp, std::string server) {
    if (server.empty()) co_return;
    auto read = [server]() -> std::expected<std::vector<Record>, std::string> { return read_records(server); };
    auto records = co_await command::run_blocking(runtime, read);
    if (!records) co_return;
    for (const auto& record : *records) {
        // A record that was tampered with names nothing of ours.
        if (!has_temporary_name(record.path)) continue;
        auto entry = co_await with_sftp_timeout("stat remote", sftp.link_metadata(record.path));
        // Only this answer proves the file absent; after any other error, such as a timeout, the
        // record stays for a later clearing.
        bool gone = !entry && entry.error().starts_with("stat remote: No such file");
        // The top four mode bits give the file type: a regular file's 0x81A4 masks to 0x8000, a
        // symbolic link's 0xA1FF to 0xA000. Anything not known to be a regular file is left alone,
        // and its record kept.
        const bool plain_file = entry && entry->permissions && (*entry->permissions & 0xF000u) == 0x8000u;
        if (plain_file) gone = bool(co_await with_sftp_timeout("remove", sftp.remove_file(record.path)));
        if (gone) co_await drop_temporary_record(runtime, server, record.name);
    }
}

}  // namespace quorvane::sftp::detail
