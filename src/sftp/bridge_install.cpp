#include "sftp/bridge_install.h"

#include "sftp/detail/one_off_session.h"

namespace quorvane::sftp {
namespace {

constexpr std::string_view bridge_marker = "# quorvane remote bridge";
// Only this much of a start-up file is searched for the marker.
constexpr std::uint64_t marker_search_bytes = 524'288;

std::string path_block() { return "\n" + std::string(bridge_marker) + "\nexport PATH=\"$HOME/.quorvane:$PATH\"\n"; }

// A write that takes nothing would repeat for ever.
boost::asio::awaitable<std::expected<void, std::string>> write_all(RemoteFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        auto taken = co_await file.write(bytes);
        if (!taken) co_return std::unexpected(taken.error());
        if (*taken == 0) co_return std::unexpected(std::string("failed to write whole buffer"));
        bytes.remove_prefix(*taken);
    }
    co_return std::expected<void, std::string>();
}

// What became of one start-up file; the page tells the user what is left for them to do.
enum class StartupFile { missing,
                         present,
                         added,
                         failed };

std::string_view outcome_name(StartupFile outcome) {
    switch (outcome) {
        case StartupFile::missing: return "missing";
        case StartupFile::present: return "present";
        case StartupFile::added: return "added";
        case StartupFile::failed: return "failed";
    }
    return "failed";
}

// Appends the PATH block to a start-up file that exists and lacks the marker; nothing here fails
// the install.
boost::asio::awaitable<StartupFile> add_path_block(const SftpClient& sftp, const std::string& path) {
    auto reading = co_await sftp.open(path);
    if (!reading) co_return StartupFile::missing;  // a start-up file the user does not have is not made
    auto attrs = co_await sftp.metadata(path);
    const std::uint64_t length = attrs && attrs->size ? std::min(*attrs->size, marker_search_bytes) : 0;
    const std::string head = co_await sftp_read_exact(*reading, length);
    // The marker is ASCII, which no invalid UTF-8 sequence around it can swallow: a byte search
    // finds what a search of the decoded text would.
    if (head.find(bridge_marker) != std::string::npos) co_return StartupFile::present;
    auto appending = co_await sftp.open_append(path);
    if (!appending) co_return StartupFile::failed;
    if (!co_await write_all(*appending, path_block())) co_return StartupFile::failed;
    (void)co_await appending->flush();
    co_return StartupFile::added;
}

}  // namespace

boost::asio::awaitable<command::Result> install_remote_bridge(const command::CallWith<InstallRemoteBridgeArgs>& call) {
    auto session = co_await detail::open_one_off_session(call.args.server_id);
    if (!session) co_return std::unexpected(session.error());
    const SftpClient& sftp = session->sftp;

    const auto folder = session->home + "/.quorvane";
    (void)co_await sftp.create_dir(folder);  // it may exist
    Attributes private_folder;
    private_folder.permissions = 0700;
    (void)co_await sftp.set_attributes(folder, private_folder);

    const auto program = folder + "/quorvane";
    auto file = co_await sftp.create(program);
    if (!file) co_return std::unexpected("create bridge failed: " + file.error());
    if (auto written = co_await write_all(*file, call.args.script); !written) {
        co_return std::unexpected("write bridge failed: " + written.error());
    }
    if (auto flushed = co_await file->flush(); !flushed) co_return std::unexpected("flush failed: " + flushed.error());
    if (auto closed = co_await file->close(); !closed) co_return std::unexpected("close bridge failed: " + closed.error());
    Attributes runnable;
    runnable.permissions = 0755;
    (void)co_await sftp.set_attributes(program, runnable);

    Json startup_files = Json::object();
    for (const char* name : {".bashrc", ".zshrc"}) {
        const StartupFile outcome = co_await add_path_block(sftp, session->home + "/" + name);
        startup_files[name] = std::string(outcome_name(outcome));
    }
    co_return Json{{"path", program}, {"startupFiles", std::move(startup_files)}};
}

}  // namespace quorvane::sftp
