#include "coord/bridge_key.h"

#include <sodium.h>

#include <array>
#include <expected>
#include <memory>
#include <vector>

#include "coord/coord_state.h"
#include "coord/detail/bridge_folder.h"
#include "coord/detail/bridge_id.h"
#include "coord/detail/membership.h"
#include "session/wake_signal.h"
#include "sftp/sftp.h"
#include "ssh/live_connections.h"

namespace quorvane::coord {
namespace {

constexpr std::size_t hex_256_chars = 64;
constexpr std::uint32_t file_type_bits = 0170000;
constexpr std::uint32_t directory = 0040000;
constexpr std::uint32_t group_other_write = 0022;
constexpr std::uint32_t private_folder_mode = 0700;
constexpr std::uint32_t private_file_mode = 0600;

bool is_type(const sftp::Attributes& attrs, std::uint32_t type) {
    return attrs.permissions && (*attrs.permissions & file_type_bits) == type;
}

// The bridge's folder on the host, once it is a folder (not a link) that neither group nor
// others may write: whoever may write it may put a key of their own in it.
boost::asio::awaitable<std::expected<std::string, std::string>> private_folder(const sftp::SftpClient& client) {
    std::string folder = co_await detail::bridge_folder(client);
    auto attrs = co_await client.link_metadata(folder);
    if (!attrs) co_return std::unexpected("no bridge key: " + attrs.error());
    if (!is_type(*attrs, directory) || (*attrs->permissions & group_other_write) != 0) {
        co_return std::unexpected(std::string("the bridge key's folder is open to others"));
    }
    co_return folder;
}

// Once, before the library's first use; what is used of it here needs nothing that could fail.
void sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

std::string random_hex(std::size_t bytes) {
    sodium_ready();
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
}

// Fills the new file and puts it in the key's place, in one step where the server can, so that
// a bridge never reads half a key.
boost::asio::awaitable<std::expected<void, std::string>> place_key(const sftp::SftpClient& client, sftp::RemoteFile& file,
                                                                   const std::string& temporary, const std::string& path,
                                                                   const std::string& key) {
    // On the handle: the server's umask narrowed the mode of the create, and no name is followed.
    if (auto set = co_await file.set_permissions(private_file_mode); !set) co_return set;
    auto took = co_await file.write(key);
    if (!took) co_return std::unexpected(took.error());
    if (*took != key.size()) co_return std::unexpected(std::string("the server took part of the key"));
    if (auto closed = co_await file.close(); !closed) co_return closed;
    if (client.settings().posix_rename_offered) co_return co_await client.posix_rename(temporary, path);
    (void)co_await client.remove_file(path);
    co_return co_await client.rename(temporary, path);
}

// Writes `key` as a new private file under a name nobody else can have made, then renames it to
// the name the bridge of request `id` waits for.
boost::asio::awaitable<std::expected<void, std::string>> write_key(const sftp::SftpClient& client, const std::string& folder,
                                                                   const std::string& id, const std::string& key) {
    const std::string temporary = folder + "/.key-" + id + "." + random_hex(8);
    const sftp::Attributes file_mode{.permissions = private_file_mode};
    auto file = co_await client.create_new(temporary, file_mode);
    if (!file) co_return std::unexpected("write bridge key failed: " + file.error());
    const std::string path = folder + "/key-" + id;
    auto placed = co_await place_key(client, *file, temporary, path, key);
    if (!placed) {
        (void)co_await client.remove_file(temporary);
        co_return std::unexpected("write bridge key failed: " + placed.error());
    }
    co_return placed;
}

// Puts `key` for request `id` on the host that `connection` reaches, in the bridge's folder (made
// 0700, as the bridge makes it, when missing).
boost::asio::awaitable<std::expected<void, std::string>> put_key(std::shared_ptr<ssh::Connection> connection,
                                                                 const std::string& id, const std::string& key) {
    ssh::SshConnection live{std::move(connection), {}};
    auto opened = co_await sftp::sftp_open_session(live);
    if (!opened) co_return std::unexpected(opened.error());
    const sftp::SftpClient& client = *opened;
    const std::string made = co_await detail::bridge_folder(client);
    auto existing = co_await client.link_metadata(made);
    if (!existing) {
        const sftp::Attributes folder_mode{.permissions = private_folder_mode};
        (void)co_await client.create_dir(made, folder_mode);
    }
    auto folder = co_await private_folder(client);
    if (!folder) co_return std::unexpected(folder.error());
    co_return co_await write_key(client, *folder, id, key);
}

// A turn at writing a key for the session: at once, after the write under way, or none.
struct Turn {
    enum { write,
           wait,
           dropped } step;
    std::shared_ptr<session::WakeSignal> signal;          // wait
    std::unique_ptr<session::WakeSignal::Waiter> waiter;  // wait
};

Turn take_turn(CoordState& state, const std::string& session_id) {
    return state.bridge_keys.with([&](BridgeKeys& keys) {
        BridgeKeys::Session& session = keys.sessions[session_id];
        if (!session.writing) {
            session.writing = true;
            return Turn{.step = Turn::write};
        }
        if (session.queued >= BridgeKeys::writes_queued_per_session) return Turn{.step = Turn::dropped};
        ++session.queued;
        if (!session.written) session.written = std::make_shared<session::WakeSignal>();
        // Registered under the lock, before the write under way can end.
        auto waiter = std::make_unique<session::WakeSignal::Waiter>(*session.written);
        return Turn{.step = Turn::wait, .signal = session.written, .waiter = std::move(waiter)};
    });
}

}  // namespace

bool is_hex_256(std::string_view text) {
    if (text.size() != hex_256_chars) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string bridge_mac(std::string_view key, std::string_view id, std::string_view body) {
    sodium_ready();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (std::string_view part : {key, std::string_view(";"), id, std::string_view(";"), body, std::string_view(";"), key}) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
    }
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    std::string hex(hex_256_chars + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool bridge_mac_matches(std::string_view key, const SignedRequest& request) {
    if (!is_hex_256(key) || !is_hex_256(request.mac)) return false;
    const std::string expected = bridge_mac(key, request.id, request.body);
    return sodium_memcmp(expected.data(), request.mac.data(), hex_256_chars) == 0;
}

boost::asio::awaitable<void> issue_bridge_key(CoordState& state, std::string_view session_id, std::string_view id) {
    // First: a pane that takes no part makes the back end read and write nothing on its host.
    const std::string session(session_id);
    if (!detail::is_bridge_id(id) || !detail::takes_part(state, session)) co_return;
    // The back end's own record of which host the session runs on.
    auto server = ssh::find_session_server(session_id);
    if (!server) co_return;
    for (;;) {
        Turn turn = take_turn(state, session);
        if (turn.step == Turn::dropped) co_return;
        if (turn.step == Turn::write) break;
        co_await turn.waiter->wait();
        state.bridge_keys.with([&](BridgeKeys& keys) { --keys.sessions[session].queued; });
    }
    const std::string key = random_hex(hex_256_chars / 2);
    const auto written = co_await put_key(server->connection, std::string(id), key);
    const auto at = std::chrono::steady_clock::now();
    auto signal = state.bridge_keys.with([&](BridgeKeys& keys) {
        if (written) keys.issue(session, std::string(id), key, at);
        BridgeKeys::Session& entry = keys.sessions[session];
        entry.writing = false;
        return entry.written;
    });
    if (signal) signal->notify_waiters();
}

bool verify_bridge_request(CoordState& state, std::string_view session_id, const SignedRequest& request) {
    if (!detail::is_bridge_id(request.id) || request.body.size() > max_signed_body_chars || !is_hex_256(request.mac)) return false;
    const auto now = std::chrono::steady_clock::now();
    return state.bridge_keys.with([&](BridgeKeys& keys) {
        return keys.use(std::string(session_id), request.id, now, [&](const std::string& key) { return bridge_mac_matches(key, request); });
    });
}

}  // namespace quorvane::coord
