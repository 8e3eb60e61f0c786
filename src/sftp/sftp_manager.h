#pragma once
// The registry of the SFTP window's connections by connection id, and the connection record.
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sftp/sftp.h"
#include "ssh/ssh.h"

namespace quorvane::sftp {

// One SFTP window's connection: an SSH connection of its own, the session on it, the transfer
// cancel flag, and the saved server it goes to (empty for none), under which the temporary files
// it makes are recorded until they are gone.
class SftpConnection {
public:
    SftpConnection(ssh::SshConnection ssh, SftpClient sftp, std::string server_id = {})
        : ssh_(std::move(ssh)), sftp_(std::move(sftp)), server_id_(std::move(server_id)) {}
    // The session goes before the connection under it, the target's handle before the jumps.
    ~SftpConnection();
    SftpConnection(const SftpConnection&) = delete;
    SftpConnection& operator=(const SftpConnection&) = delete;

    const SftpClient& sftp() const { return *sftp_; }
    std::atomic<bool>& cancel() { return cancel_; }
    const std::string& server_id() const { return server_id_; }

private:
    ssh::SshConnection ssh_;
    std::optional<SftpClient> sftp_;
    std::string server_id_;
    std::atomic<bool> cancel_{false};
};

class SftpManager {
public:
    SftpManager() = default;
    SftpManager(const SftpManager&) = delete;
    SftpManager& operator=(const SftpManager&) = delete;

    // Replaces an entry under the same id.
    void insert(std::string id, std::shared_ptr<SftpConnection> connection);
    // A new reference to the connection under `id`, or "no such sftp session".
    std::expected<std::shared_ptr<SftpConnection>, std::string> get_sftp_connection(std::string_view id) const;
    void remove(std::string_view id);
    // Nothing happens for an id that is not registered.
    void set_cancel(std::string_view id, bool cancel);

private:
    // Held for one map operation only, never across a wait, so it never holds up a worker.
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<SftpConnection>> connections_;
};

}  // namespace quorvane::sftp
