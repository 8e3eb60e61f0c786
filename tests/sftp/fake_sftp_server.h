#pragma once
// An in-process SFTP server for what a real sshd cannot be made to do: offer chosen extensions and
// limits, keep silent, hold write answers back, send an oversize packet. It sits on the engine's
// own byte path and answers on a thread of its own, as a channel's reading thread would.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sftp/detail/engine.h"
#include "sftp/detail/session.h"

namespace quorvane::test {

struct FakeSftpScript {
    bool answer_init = true;
    std::uint32_t version = 3;
    std::vector<std::pair<std::string, std::string>> extensions;
    // The limits extension's answer: the four values, or a status reply when absent.
    std::optional<std::array<std::uint64_t, 4>> limits = std::array<std::uint64_t, 4>{};
    // Served to every READ, from its offset.
    std::string file;
    // The size FSTAT answers with, when it is not the file's own.
    std::optional<std::uint64_t> reported_size;
    // DATA answers carry at most this many bytes, however many were asked for.
    std::optional<std::uint32_t> most_per_read;
    // READs from this offset on fail with status Failure.
    std::optional<std::uint64_t> fail_reads_from;
    // Every WRITE fails with status Failure, as a full disk answers.
    bool fail_writes = false;
    // WRITE answers wait until this many are unanswered (or a CLOSE or fsync comes).
    std::size_t hold_writes_until = 1;
    // Names per READDIR batch, then EOF; a name ending in "/" is a folder (listed without it).
    std::vector<std::vector<std::string>> dir_batches;
    // OPENDIR of these paths, and MKDIR of those, answer Permission denied.
    std::vector<std::string> unreadable_dirs;
    std::vector<std::string> refused_mkdirs;
    // Every READDIR answers with this many new names and the listing never ends.
    std::size_t endless_batch = 0;
    // Requests of these types are never answered.
    std::vector<std::uint8_t> silent_types;
    // Requests of these types fail with status Failure.
    std::vector<std::uint8_t> refused_types;
    // An FSETSTAT is answered before the WRITEs held back ahead of it.
    bool mode_answered_first = false;
    // STAT answers attributes with these permissions; without them it answers a status.
    std::optional<std::uint32_t> stat_permissions;
    // Plain files that exist: OPEN with CREAT, RENAME and REMOVE change the set (see present()),
    // LSTAT answers from it, RENAME never replaces, as in version 3, and the POSIX rename does.
    std::set<std::string> files;
    // Folders, as LSTAT answers for them.
    std::set<std::string> folders;
    // The first this many RENAMEs onto a path fail with Failure.
    std::map<std::string, int> refused_renames_onto;
};

class FakeSftpServer {
public:
    explicit FakeSftpServer(FakeSftpScript script);
    ~FakeSftpServer();
    FakeSftpServer(const FakeSftpServer&) = delete;
    FakeSftpServer& operator=(const FakeSftpServer&) = delete;

    // An engine whose bytes go to this server, with the given request limit.
    std::shared_ptr<sftp::detail::Engine> engine(std::chrono::milliseconds request_limit = sftp::detail::request_limit);
    // Raw bytes to the engine, as if the server sent them.
    void inject(std::string bytes);

    // What the client sent.
    std::vector<std::uint32_t> read_lengths() const;
    std::vector<std::size_t> write_lengths() const;
    std::size_t most_unanswered_writes() const;
    std::vector<std::string> extended_names() const;
    // The type of every request after INIT, in order.
    std::vector<std::uint8_t> request_types() const;
    // The path of every OPEN and of every REMOVE, in order.
    std::vector<std::string> opened_paths() const;
    std::vector<std::string> removed_paths() const;
    // Every RENAME asked for, as (from, to), in order; the plain files there are now.
    std::vector<std::pair<std::string, std::string>> renames() const;
    std::set<std::string> present() const;
    std::string written() const;
    // Requests the engine still waits for.
    std::size_t engine_unanswered() const;

private:
    void serve();
    void handle(std::string packet);
    void reply(std::uint8_t type, std::uint32_t id, const std::string& body);
    void status(std::uint32_t id, std::uint32_t code, const std::string& message);
    void release_writes();

    FakeSftpScript script_;
    std::weak_ptr<sftp::detail::Engine> engine_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> incoming_;
    bool stopping_ = false;

    // Server thread only, read under the mutex by the getters.
    std::string buffer_;
    std::vector<std::uint32_t> read_lengths_;
    std::vector<std::size_t> write_lengths_;
    std::deque<std::uint32_t> held_writes_;
    std::size_t most_unanswered_ = 0;
    std::vector<std::string> extended_names_;
    std::vector<std::uint8_t> request_types_;
    std::vector<std::string> opened_paths_;
    std::vector<std::string> removed_paths_;
    std::vector<std::pair<std::string, std::string>> renames_;
    std::set<std::string> present_;
    std::map<std::uint64_t, std::string> written_;
    std::size_t next_batch_ = 0;

    std::thread thread_;
};

}  // namespace quorvane::test
