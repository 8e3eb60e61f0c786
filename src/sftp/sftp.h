#pragma once
// What other components may call to work with remote files over SFTP version 3: open a session on
// an SSH connection, run a step under the 20-second deadline, and the session's and its files'
// operations. Every error is the text the user sees ("No such file: …", "Timeout", …).
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sftp/attributes.h"
#include "sftp/detail/step_limit.h"
#include "sftp/sent.h"
#include "sftp/session_settings.h"
#include "ssh/ssh.h"

namespace quorvane::sftp {

namespace detail {
struct Session;
struct OpenFile;
class RemoteSource;
}  // namespace detail

class RemoteFile;

// One open SFTP session. Copies share it; it stays usable while the SSH connection it was opened
// on is held, and its requests fail once that connection or its channel closes.
class SftpClient {
public:
    explicit SftpClient(std::shared_ptr<detail::Session> session);

    const SessionSettings& settings() const;

    // The first name the server's REALPATH gives ("no file" when it gives none).
    boost::asio::awaitable<std::expected<std::string, std::string>> canonicalize(std::string path) const;
    // For reading.
    boost::asio::awaitable<std::expected<RemoteFile, std::string>> open(std::string path) const;
    // For writing: created when missing, emptied when present. A new file gets `attrs` as the
    // server takes them (its umask applies), else the server's default mode.
    boost::asio::awaitable<std::expected<RemoteFile, std::string>> create(std::string path, Attributes attrs = {}) const;
    // For writing, made by this request: fails when `path` exists, so it is never a file someone
    // else put there. `attrs` as the server takes them for a new file (its umask still applies).
    boost::asio::awaitable<std::expected<RemoteFile, std::string>> create_new(std::string path, Attributes attrs) const;
    // For writing over what it holds: emptied, never created, so its mode and owner stay.
    boost::asio::awaitable<std::expected<RemoteFile, std::string>> overwrite(std::string path) const;
    // For writing at its end: created when missing.
    boost::asio::awaitable<std::expected<RemoteFile, std::string>> open_append(std::string path) const;
    boost::asio::awaitable<std::expected<Attributes, std::string>> metadata(std::string path) const;
    // Of the entry itself: a symbolic link is not followed.
    boost::asio::awaitable<std::expected<Attributes, std::string>> link_metadata(std::string path) const;
    // As above, sent at once and answered when awaited.
    Sent<RemoteFile> send_open(std::string path) const;
    Sent<RemoteFile> send_create_new(std::string path, Attributes attrs) const;
    Sent<Attributes> send_link_metadata(std::string path) const;
    boost::asio::awaitable<std::expected<void, std::string>> set_attributes(std::string path, Attributes attrs) const;
    // Every entry, "." and ".." included; a later batch of the server's comes before earlier ones.
    // A folder of more than `max_listed_entries` fails with "Limit exceeded: …".
    boost::asio::awaitable<std::expected<std::vector<DirEntry>, std::string>> read_dir(std::string path) const;
    // `attrs` as the server takes them for a new folder (its umask still applies).
    boost::asio::awaitable<std::expected<void, std::string>> create_dir(std::string path, Attributes attrs = {}) const;
    boost::asio::awaitable<std::expected<void, std::string>> remove_dir(std::string path) const;
    boost::asio::awaitable<std::expected<void, std::string>> remove_file(std::string path) const;
    // Never replaces: an existing target fails with the server's status.
    boost::asio::awaitable<std::expected<void, std::string>> rename(std::string from, std::string to) const;
    // Replaces an existing target in one step, so it is never left removed; only when the
    // server offers it (settings().posix_rename_offered).
    boost::asio::awaitable<std::expected<void, std::string>> posix_rename(std::string from, std::string to) const;

    static constexpr std::size_t max_listed_entries = 100'000;

private:
    Sent<RemoteFile> send_open_with(std::string path, std::uint32_t flags, Attributes attrs = {}) const;

    std::shared_ptr<detail::Session> session_;
};

enum class SeekFrom { start,
                      current,
                      end };

// Which of a file's last requests failed, and why.
struct FinishFailure {
    bool permissions = false;  // the mode, after every write was taken
    std::string error;
};

// One open remote file, used by one task at a time. Let go without `close`, it closes its handle
// without waiting for the answer.
class RemoteFile {
public:
    explicit RemoteFile(std::unique_ptr<detail::OpenFile> file);
    RemoteFile(RemoteFile&&) noexcept;
    RemoteFile& operator=(RemoteFile&&) noexcept;
    ~RemoteFile();

    // One READ at the offset for at most `max_bytes` and the session's read length; empty at the end.
    boost::asio::awaitable<std::expected<std::string, std::string>> read(std::size_t max_bytes);
    // Queues one WRITE of as much of `bytes` as one request carries and says how much it took; the
    // answer is collected later, waiting first for the oldest when 8 are unanswered.
    boost::asio::awaitable<std::expected<std::size_t, std::string>> write(std::string_view bytes);
    // Every queued write answered; the first failure among them is the result.
    boost::asio::awaitable<std::expected<void, std::string>> finish_writes();
    // Sends SETSTAT of the permission bits behind the queued writes before any answer is waited
    // for, then collects them all: the first failed write, else the mode's failure.
    boost::asio::awaitable<std::expected<void, FinishFailure>> finish_writes_setting(std::uint32_t permissions);
    // Every queued write answered, then the fsync extension when the server offers it.
    boost::asio::awaitable<std::expected<void, std::string>> flush();
    // Every queued write answered, then CLOSE.
    boost::asio::awaitable<std::expected<void, std::string>> close();
    // The open file's attributes, as the server has them now.
    boost::asio::awaitable<std::expected<Attributes, std::string>> attributes();
    // As above, sent at once and answered when awaited.
    Sent<Attributes> send_attributes();
    // Sets the permission bits of the open file.
    boost::asio::awaitable<std::expected<void, std::string>> set_permissions(std::uint32_t permissions);
    // The new offset; the end is asked of the server.
    boost::asio::awaitable<std::expected<std::uint64_t, std::string>> seek(SeekFrom from, std::int64_t delta);

    std::uint64_t offset() const;
    std::uint64_t read_length() const;
    std::uint64_t write_length() const;

private:
    // The transfers' source keeps many reads of the file in flight at once.
    friend class detail::RemoteSource;
    std::unique_ptr<detail::OpenFile> file_;
};

// Opens a session channel on `connection`, starts its "sftp" subsystem and the protocol, and asks
// for the server's limits when it offers them. Borrows the connection: hold it while the session
// is used. Errors: "open channel failed: …", "request sftp failed: …", "sftp init failed: …".
boost::asio::awaitable<std::expected<SftpClient, std::string>> sftp_open_session(const ssh::SshConnection& connection);

inline constexpr auto sftp_step_limit = std::chrono::seconds(20);

// Runs `step` under the step deadline: its value, "<label>: <its error>", or "<label>: timed out"
// once 20 seconds pass first. A step that is done when the deadline passes counts as done; one
// that is not is abandoned at once (its waits end; late replies are dropped).
template <class T>
boost::asio::awaitable<std::expected<T, std::string>> with_sftp_timeout(std::string_view label,
                                                                        boost::asio::awaitable<std::expected<T, std::string>> step) {
    return detail::with_step_limit(label, std::move(step), sftp_step_limit);
}

// Up to `max_bytes` from the file's offset on; a read error ends it with what came before. The
// buffer grows with what arrives: `max_bytes` is never reserved up front.
boost::asio::awaitable<std::string> sftp_read_exact(RemoteFile& file, std::uint64_t max_bytes);

// A found agent log file.
struct WalkRecord {
    std::uint32_t mtime = 0;
    std::string path;
    bool operator==(const WalkRecord&) const = default;
};

// Appends every file named "*.jsonl" in `root` and the folders up to four levels below it, depth
// first; folders that cannot be read are passed over.
boost::asio::awaitable<void> sftp_walk_remote(const SftpClient& client, std::string root, std::vector<WalkRecord>& records);

// Writes `bytes` as `file_name` in `subfolder` (made as needed, "/"-separated) under the remote home
// folder of a new connection; the remote path, or the error text. Each folder of `subfolder` is
// made 0700 and the file 0600, also when they exist: pasted screenshots are nobody else's to read.
boost::asio::awaitable<std::expected<std::string, std::string>> upload_paste_remote(ssh::ConnectParams params, std::string bytes,
                                                                                    std::string subfolder, std::string file_name);

}  // namespace quorvane::sftp
