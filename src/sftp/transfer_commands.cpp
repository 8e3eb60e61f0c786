#include <map>
#include <optional>
#include <system_error>

#include "command/runtime.h"
#include "sftp/detail/copy.h"
#include "sftp/detail/overlapped.h"
#include "sftp/detail/pool_job.h"
#include "sftp/local_walk.h"
#include "sftp/sftp_commands.h"
#include "sftp/transfer.h"
#include "sftp/transfer_events.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;

// Whether a step failed because the server stopped answering, which every later request of the
// session would then wait out again.
// The cause may be followed by what the failure left behind.
bool unanswered(std::string_view error) {
    for (std::string_view cause : {": Timeout", ": timed out", "stalled — connection lost?"}) {
        if (error.find(cause) != std::string_view::npos) return true;
    }
    return false;
}

// What a folder transfer counts of its files that failed. Once the server has stopped answering,
// the files not yet started fail with that one error instead of each waiting it out.
struct Failures {
    std::uint32_t count = 0;
    std::string last;
    bool server_silent = false;

    void add(std::string error) {
        ++count;
        server_silent = server_silent || unanswered(error);
        last = std::move(error);
    }
    void add_unsent(std::size_t files) { count += static_cast<std::uint32_t>(files); }
    // The files a cancel kept from starting: without them, a cancel that came while the files in
    // flight were past their last look at it would read as the whole folder sent.
    void add_cancelled(std::size_t files) {
        if (files == 0) return;
        count += static_cast<std::uint32_t>(files);
        last = "cancelled";
    }
    command::Result result() const {
        if (count == 0) return Json(nullptr);
        return std::unexpected(std::to_string(count) + " file(s) failed — " + last);
    }
};

command::Result null_or_error(const std::expected<void, std::string>& done) {
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

struct RemoteFileEntry {
    std::string remote;
    std::string local;
    std::uint64_t size = 0;
};

// A server's name as the user can read it in a message: a NUL shows as "\0".
std::string shown_name(std::string_view name) {
    std::string shown;
    for (char c : name) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return util::utf8_lossy(shown);
}

boost::asio::awaitable<std::expected<void, std::string>> make_local_folder(command::Runtime& runtime, fs::path folder) {
    auto job = [folder = std::move(folder)]() -> std::expected<void, std::string> {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return std::unexpected("mkdir " + util::utf8_lossy(folder.native()) + ": " + util::os_error_text(ec.value()));
        return {};
    };
    co_return co_await detail::run_in_pool(runtime.blocking_pool(), job);
}

// Lists the whole tree below `remote`, making the local folders on the way; the files to fetch.
// A name that cannot be one name of a local path is never made into one: it is counted as failed.
// A folder below `remote` that cannot be read is passed to `unreadable` and the rest still
// listed; `remote` itself must be readable.
template <class Unreadable>
boost::asio::awaitable<std::expected<std::vector<RemoteFileEntry>, std::string>> list_remote_tree(command::Runtime& runtime,
                                                                                                  const SftpClient& sftp,
                                                                                                  std::string remote,
                                                                                                  std::string local,
                                                                                                  Failures& failures,
                                                                                                  Unreadable unreadable) {
    while (remote.ends_with('/')) remote.pop_back();
    std::vector<RemoteFileEntry> files;
    std::vector<std::pair<std::string, std::string>> pending{{std::move(remote), std::move(local)}};
    bool top = true;
    while (!pending.empty()) {
        auto [folder, local_folder] = std::move(pending.back());
        pending.pop_back();
        auto made = co_await make_local_folder(runtime, local_folder);
        if (!made) co_return std::unexpected(made.error());
        auto entries = co_await with_sftp_timeout("read_dir: " + shown_name(folder), sftp.read_dir(folder));
        if (!entries && top) co_return std::unexpected(entries.error());
        top = false;
        if (!entries) {
            if (unanswered(entries.error())) co_return std::unexpected(entries.error());
            unreadable(folder, entries.error());
            continue;
        }
        for (auto& entry : *entries) {
            // Every listing names the folder itself and its parent.
            if (entry.name == "." || entry.name == "..") continue;
            if (entry.name.empty() || entry.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
                failures.add("unsafe name skipped: " + shown_name(entry.name));
                continue;
            }
            auto remote_child = folder + "/" + entry.name;
            auto local_child = (fs::path(local_folder) / entry.name).native();
            if (entry.attrs.is_dir()) {
                pending.emplace_back(std::move(remote_child), std::move(local_child));
            } else {
                files.push_back({std::move(remote_child), std::move(local_child), entry.attrs.size.value_or(0)});
            }
        }
    }
    co_return files;
}

struct LocalKind {
    bool is_dir = false;
    std::uint64_t size = 0;
};

boost::asio::awaitable<std::expected<LocalKind, std::string>> local_kind(command::Runtime& runtime, fs::path path) {
    auto job = [path = std::move(path)]() -> std::expected<LocalKind, std::string> {
        std::error_code ec;
        const auto status = fs::status(path, ec);  // follows links
        if (ec) return std::unexpected(util::os_error_text(ec.value()));
        if (fs::is_directory(status)) return LocalKind{true, 0};
        const auto size = fs::file_size(path, ec);
        return LocalKind{false, ec ? 0 : size};
    };
    co_return co_await detail::run_in_pool(runtime.blocking_pool(), job);
}

boost::asio::awaitable<std::expected<std::vector<LocalWalkEntry>, std::string>> walk_in_pool(command::Runtime& runtime, fs::path root) {
    auto job = [root = std::move(root)] { return walk_local_tree(root); };
    auto walked = co_await detail::run_in_pool(runtime.blocking_pool(), job);
    if (!walked && walked.error() == detail::background_failed_text) co_return std::unexpected("walk failed: " + walked.error());
    co_return walked;
}

// The remote folders a folder upload needs, asked for once each, parents first, before any file
// is sent. A folder that exists already refuses to be made; one that is then not there either
// keeps the reason it could not be made, which is what its files fail with.
class RemoteFolders {
public:
    explicit RemoteFolders(const SftpClient& sftp) : sftp_(sftp) {}

    // The reason `path` is not there when it could not be made.
    boost::asio::awaitable<std::optional<std::string>> make(const std::string& path) {
        if (auto known = made_.find(path); known != made_.end()) co_return known->second;
        auto& outcome = made_[path];
        auto made = co_await with_sftp_timeout("mkdir " + shown_name(path), sftp_.create_dir(path));
        if (made || path.empty()) co_return outcome;
        auto there = co_await with_sftp_timeout("stat remote", sftp_.metadata(path));
        if (!there || !there->is_dir()) outcome = made.error();
        co_return outcome;
    }

    // The reason the folder of `relative` (below `base`) is not there, if it is not.
    boost::asio::awaitable<std::optional<std::string>> make_parents_of(const std::string& base, std::string_view relative) {
        std::optional<std::string> missing = made_[base];
        const auto last_slash = relative.rfind('/');
        if (last_slash == std::string_view::npos) co_return missing;
        std::string path = base;
        std::size_t at = 0;
        while (at <= last_slash) {
            const auto slash = relative.find('/', at);
            path += '/';
            path += relative.substr(at, slash - at);
            // Below a folder that is not there, nothing is asked for.
            if (missing) {
                made_.emplace(path, missing);
            } else {
                missing = co_await make(path);
            }
            at = slash + 1;
        }
        co_return missing;
    }

private:
    const SftpClient& sftp_;
    std::map<std::string, std::optional<std::string>> made_;
};

}  // namespace

boost::asio::awaitable<command::Result> sftp_download(SftpManager& connections, const command::CallWith<SftpDownloadArgs>& call) {
    const auto& id = call.args.id;
    auto found = connections.get_sftp_connection(id);
    if (!found) co_return std::unexpected(found.error());
    const auto connection = std::move(*found);
    connection->cancel().store(false);
    const auto& remote = call.args.remote;
    const auto& local = call.args.local;

    auto attrs = co_await with_sftp_timeout("stat remote: " + shown_name(remote), connection->sftp().metadata(remote));
    if (!attrs) co_return std::unexpected(attrs.error());
    if (!attrs->is_dir()) {
        co_return null_or_error(co_await sftp_download_file(call.app, *connection, id, remote, local, attrs->size.value_or(0), 1, 1));
    }

    Failures failures;
    // Shown in the window's list of transfers like a file that failed.
    auto unreadable = [&](const std::string& folder, const std::string& error) {
        failures.add(error);
        emit_sftp_file_done(call.app.events, id, transfer_display_name(folder), "down", 0, std::unexpected(error));
    };
    auto files = co_await list_remote_tree(call.app.runtime, connection->sftp(), remote, local, failures, unreadable);
    if (!files) co_return std::unexpected(files.error());
    const auto count = files->size();
    std::size_t started = 0;
    auto fetch = [&](std::size_t i) -> boost::asio::awaitable<void> {
        ++started;
        const auto& file = (*files)[i];
        auto done = co_await sftp_download_file(call.app, *connection, id, file.remote, file.local, file.size, i + 1, count);
        if (!done) failures.add(done.error());
    };
    const auto small = [&](std::size_t i) { return (*files)[i].size <= detail::chunk_bytes; };
    const auto stop = [&] { return connection->cancel().load() || failures.server_silent; };
    co_await detail::run_overlapped(count, fetch, small, stop);
    if (failures.server_silent) {
        failures.add_unsent(count - started);
    } else if (connection->cancel().load()) {
        failures.add_cancelled(count - started);
    }
    co_return failures.result();
}

boost::asio::awaitable<command::Result> sftp_upload(SftpManager& connections, const command::CallWith<SftpUploadArgs>& call) {
    const auto& id = call.args.id;
    auto found = connections.get_sftp_connection(id);
    if (!found) co_return std::unexpected(found.error());
    const auto connection = std::move(*found);
    connection->cancel().store(false);
    const auto& local = call.args.local;
    const auto& remote = call.args.remote;

    auto kind = co_await local_kind(call.app.runtime, local);
    if (!kind) co_return std::unexpected("read local failed: " + local + ": " + kind.error());
    if (!kind->is_dir) co_return null_or_error(co_await sftp_upload_file(call.app, *connection, id, local, remote, kind->size, 1, 1));

    auto files = co_await walk_in_pool(call.app.runtime, local);
    if (!files) co_return std::unexpected(files.error());
    std::string base = remote;
    while (base.ends_with('/')) base.pop_back();
    RemoteFolders folders(connection->sftp());
    // Nothing can be sent into a base that is not there.
    if (auto missing = co_await folders.make(base)) co_return std::unexpected(*missing);

    Failures failures;
    const auto count = files->size();
    // Folders are made one by one ahead of the files in them, so files in flight together never
    // race to make the same folder.
    std::vector<std::optional<std::string>> missing_folder;
    missing_folder.reserve(count);
    for (const auto& file : *files) {
        if (connection->cancel().load()) break;
        auto missing = co_await folders.make_parents_of(base, file.relative_path);
        if (missing && unanswered(*missing)) co_return std::unexpected(*missing);
        missing_folder.push_back(std::move(missing));
    }
    std::size_t started = 0;
    auto send = [&](std::size_t i) -> boost::asio::awaitable<void> {
        ++started;
        const auto& file = (*files)[i];
        const auto target = base + "/" + file.relative_path;
        if (missing_folder[i]) {
            failures.add(*missing_folder[i]);
            emit_sftp_file_done(call.app.events, id, transfer_display_name(target), "up", file.size, std::unexpected(*missing_folder[i]));
            co_return;
        }
        // The local name's own bytes, which need not be UTF-8, so the file can be opened.
        auto done = co_await sftp_upload_file(call.app, *connection, id, file.local_path.native(), target, file.size, i + 1, count);
        if (!done) failures.add(done.error());
    };
    const auto small = [&](std::size_t i) { return (*files)[i].size <= detail::chunk_bytes; };
    const auto stop = [&] { return connection->cancel().load() || failures.server_silent; };
    co_await detail::run_overlapped(missing_folder.size(), send, small, stop);
    if (failures.server_silent) {
        failures.add_unsent(missing_folder.size() - started);
    } else if (connection->cancel().load()) {
        failures.add_cancelled(count - started);
    }
    co_return failures.result();
}

}  // namespace quorvane::sftp
