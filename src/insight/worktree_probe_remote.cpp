#include "insight/server_access.h"
#include "insight/worktree.h"
#include "ssh/exec.h"
#include "util/utf8.h"

namespace quorvane::insight {

boost::asio::awaitable<std::expected<WorktreeInfo, std::string>> probe_worktree_remote(std::string server_id,
                                                                                       std::string path) {
    constexpr std::size_t kept_output_bytes = 64 * 1024;
    auto script = build_worktree_probe_script(path);
    auto connection = co_await live_or_new_connection(std::move(server_id));
    if (!connection) co_return std::unexpected(connection.error());
    auto output = co_await ssh::exec_capture(*connection, std::move(script), kept_output_bytes);
    if (!output) co_return std::unexpected(output.error());
    co_return worktree_parse(util::utf8_lossy(*output));
}

}  // namespace quorvane::insight
