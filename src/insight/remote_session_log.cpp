/*
 * Reads one session log from a server after checking that its path belongs to an agent store. The
 * remote home is fetched first because the check compares against it, and nothing is opened until
 * the check passes. Small files are read whole and large ones only from their tail, and the result
 * goes through the same parser as any other log text.
 */
#include "insight/remote_sessions.h"
#include "insight/server_access.h"
#include "insight/session_log.h"

namespace quorvane::insight {

bool is_remote_session_log_path(std::string_view home, std::string_view path) {
    bool in_store = false;
    for (std::string_view store : {".claude/", ".codex/", ".gemini/"}) {
        // The slash after the store name keeps a sibling such as ".claude-old/" from matching. The
        // home must come without a trailing slash, as remote_home gives it.
        std::string prefix = std::string(home) + "/" + std::string(store);
        in_store = in_store || path.starts_with(prefix);
    }
    if (!in_store || !path.ends_with(".jsonl")) return false;
    for (std::size_t start = 0;;) {
        auto slash = path.find('/', start);
        // Compares whole pieces: "a/../b.jsonl" is refused, while "a..b.jsonl" passes. The piece
        // after the last slash is tested too, before the loop returns true.
        if (path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

boost::asio::awaitable<std::expected<std::vector<SessionMessage>, std::string>> session_log_read_remote(
    const sftp::SftpClient& client, std::string path) {
    auto home = co_await remote_home(client);
    if (!is_remote_session_log_path(home, path)) co_return std::unexpected(std::string("path outside agent session stores"));
    auto file = co_await client.open(path);
    if (!file) co_return std::unexpected("open " + path + ": " + file.error());
    auto attributes = co_await client.metadata(path);
    if (!attributes) co_return std::unexpected("stat " + path + ": " + attributes.error());
    const std::uint64_t size = attributes->size.value_or(0);
    const bool whole = size <= session_log_tail_bytes;
    if (!whole) {
        // Only reached when size is above the tail length, so the subtraction can't wrap: a file
        // ten bytes longer than the tail starts at offset 10.
        auto moved = co_await file->seek(sftp::SeekFrom::start, static_cast<std::int64_t>(size - session_log_tail_bytes));
        if (!moved) co_return std::unexpected(std::string("seek failed"));
    }
    auto bytes = co_await sftp::sftp_read_exact(*file, whole ? size : session_log_tail_bytes);
    // The whole flag decides whether the first line is dropped; a file read from its beginning
    // must keep it.
    co_return parse_session_log(session_log_tail_text(bytes, whole));
}

}  // namespace quorvane::insight
