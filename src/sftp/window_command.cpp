#include "command/app_context.h"
#include "command/runtime.h"
#include "config/store.h"
#include "sftp/sftp_window.h"

namespace quorvane::sftp {

std::string sftp_window_title(const config::Config& config, std::string_view server_id) {
    for (const auto& server : config.servers) {
        if (server.id != server_id) continue;
        return (server.name.empty() ? server.host : server.name) + " — SFTP";
    }
    return "SFTP — SFTP";
}

boost::asio::awaitable<command::Result> open_sftp_window(const command::CallWith<SftpServerArgs>& call) {
    const auto& server_id = call.args.server_id;
    const std::string label = "sftp-" + server_id;
    command::PageWindowHost* windows = call.app.page_windows;
    if (!windows) co_return std::unexpected(std::string("open sftp window: this host has no windows"));
    // The host answers from its event loop; the wait is the blocking pool's, not a worker's.
    auto raise = [windows, label] { return windows->raise(label); };
    // An open window is only brought forward: its title stays what it was when it opened.
    if (co_await command::run_blocking(call.app.runtime, raise)) co_return Json(nullptr);

    auto config = config::read_store();
    if (!config) co_return std::unexpected(config.error());
    command::PageWindowRequest wanted;
    wanted.label = label;
    wanted.query_key = "sftp";
    wanted.query_value = server_id;
    wanted.title = sftp_window_title(*config, server_id);
    wanted.width = 980;
    wanted.height = 640;
    wanted.min_width = 640;
    wanted.min_height = 400;
    auto open = [windows, wanted] { return windows->open(wanted); };
    auto opened = co_await command::run_blocking(call.app.runtime, open);
    if (!opened) co_return std::unexpected("open sftp window: " + opened.error());
    co_return Json(nullptr);
}

}  // namespace quorvane::sftp
