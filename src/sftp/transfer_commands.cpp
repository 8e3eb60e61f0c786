#include <set>
#include <system_error>

#include "command/runtime.h"
#include "sftp/detail/pool_job.h"
#include "sftp/local_walk.h"
#include "sftp/sftp_commands.h"
#include "sftp/transfer.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;

// What a folder transfer counts of its files that failed.
struct Failures {
    std::uint32_t count = 0;
    std::string last;

    void add(std::string error) {
        ++count;
        last = std::move(error);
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
boost::asio::awaitable<std::expected<std::vector<RemoteFileEntry>, std::string>> list_remote_tree(command::Runtime& runtime,
                                                                                                  const SftpClient& sftp,
                                                                                                  std::string remote,
                                                                                                  std::string local,
                                                                                                  Failures& failures) {
    while (remote.ends_with('/')) remote.pop_back();
    std::vector<RemoteFileEntry> files;
    std::vector<std::pair<std::string, std::string>> pending{{std::move(remote), std::move(local)}};
    while (!pending.empty()) {
        auto [folder, local_folder] = std::move(pending.back());
        pending.pop_back();
        auto made = co_await make_local_folder(runtime, local_folder);
        if (!made) co_return std::unexpected(made.error());
        auto entries = co_await with_sftp_timeout("read_dir", sftp.read_dir(folder));
        if (!entries) co_return std::unexpected(entries.error());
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

// Folders are asked for once each, parents first; whether one was made shows when a file in it
// is created.
class RemoteFolders {
public:
    explicit RemoteFolders(const SftpClient& sftp) : sftp_(sftp) {}

    boost::asio::awaitable<void> make(const std::string& path) {
        if (!requested_.insert(path).second) co_return;
        (void)co_await with_sftp_timeout("mkdir", sftp_.create_dir(path));
    }

    boost::asio::awaitable<void> make_parents_of(const std::string& base, std::string_view relative) {
        const auto last_slash = relative.rfind('/');
        if (last_slash == std::string_view::npos) co_return;
        std::string path = base;
        std::size_t at = 0;
        while (at <= last_slash) {
            const auto slash = relative.find('/', at);
            path += '/';
            path += relative.substr(at, slash - at);
            co_await make(path);
            at = slash + 1;
        }
    }

private:
    const SftpClient& sftp_;
    std::set<std::string> requested_;
};

}  // namespace

boost::asio::awaitable<command::Result> sftp_download(const command::Call& call) {
    const auto& id = call.args.get<std::string>("id");
    auto found = call.app.sftp->get_sftp_connection(id);
    if (!found) co_return std::unexpected(found.error());
    const auto connection = std::move(*found);
    connection->cancel().store(false);
    const auto& remote = call.args.get<std::string>("remote");
    const auto& local = call.args.get<std::string>("local");

    auto attrs = co_await with_sftp_timeout("stat remote", connection->sftp().metadata(remote));
    if (!attrs) co_return std::unexpected(attrs.error());
    if (!attrs->is_dir()) {
        co_return null_or_error(co_await sftp_download_file(call.app, *connection, id, remote, local, attrs->size.value_or(0), 1, 1));
    }

    Failures failures;
    auto files = co_await list_remote_tree(call.app.runtime, connection->sftp(), remote, local, failures);
    if (!files) co_return std::unexpected(files.error());
    const auto count = files->size();
    for (std::size_t i = 0; i < count; ++i) {
        if (connection->cancel().load()) break;
        const auto& file = (*files)[i];
        auto done = co_await sftp_download_file(call.app, *connection, id, file.remote, file.local, file.size, i + 1, count);
        if (!done) failures.add(done.error());
    }
    co_return failures.result();
}

boost::asio::awaitable<command::Result> sftp_upload(const command::Call& call) {
    const auto& id = call.args.get<std::string>("id");
    auto found = call.app.sftp->get_sftp_connection(id);
    if (!found) co_return std::unexpected(found.error());
    const auto connection = std::move(*found);
    connection->cancel().store(false);
    const auto& local = call.args.get<std::string>("local");
    const auto& remote = call.args.get<std::string>("remote");

    auto kind = co_await local_kind(call.app.runtime, local);
    if (!kind) co_return std::unexpected("read local failed: " + kind.error());
    if (!kind->is_dir) co_return null_or_error(co_await sftp_upload_file(call.app, *connection, id, local, remote, kind->size, 1, 1));

    auto files = co_await walk_in_pool(call.app.runtime, local);
    if (!files) co_return std::unexpected(files.error());
    std::string base = remote;
    while (base.ends_with('/')) base.pop_back();
    RemoteFolders folders(connection->sftp());
    co_await folders.make(base);

    Failures failures;
    const auto count = files->size();
    for (std::size_t i = 0; i < count; ++i) {
        if (connection->cancel().load()) break;
        const auto& file = (*files)[i];
        co_await folders.make_parents_of(base, file.relative_path);
        // The local name's own bytes, which need not be UTF-8, so the file can be opened.
        auto done = co_await sftp_upload_file(call.app, *connection, id, file.local_path.native(), base + "/" + file.relative_path,
                                              file.size, i + 1, count);
        if (!done) failures.add(done.error());
    }
    co_return failures.result();
}

}  // namespace quorvane::sftp
