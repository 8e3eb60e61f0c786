/*
 * Holds connections by id behind one mutex and hands them out as shared pointers, so one taken out
 * of the map lives on while a caller still uses it. Teardown runs when the last reference goes.
 */
#include "sftp/sftp_manager.h"

namespace quorvane::sftp {

SftpConnection::~SftpConnection() {
    sftp_.reset();
    ssh_.handle.reset();
    while (!ssh_.jumps.empty()) ssh_.jumps.pop_back();  // innermost first
}

void SftpManager::insert(std::string id, std::shared_ptr<SftpConnection> connection) {
    // Declared before the lock, so it is destroyed after the unlock: a connection's teardown never
    // runs with the mutex held. It stays null when the id is new.
    std::shared_ptr<SftpConnection> replaced;
    std::lock_guard lock(mutex_);
    auto& slot = connections_[std::move(id)];
    replaced = std::exchange(slot, std::move(connection));
}

std::expected<std::shared_ptr<SftpConnection>, std::string> SftpManager::get_sftp_connection(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(std::string(id));
    if (it == connections_.end()) return std::unexpected(std::string("no such sftp session"));
    return it->second;
}

void SftpManager::remove(std::string_view id) {
    std::shared_ptr<SftpConnection> removed;  // released after the unlock
    std::lock_guard lock(mutex_);
    auto it = connections_.find(std::string(id));
    if (it == connections_.end()) return;
    removed = std::move(it->second);
    connections_.erase(it);
}

void SftpManager::set_cancel(std::string_view id, bool cancel) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(std::string(id));
    // The flag is atomic because transfers read it without this mutex.
    if (it != connections_.end()) it->second->cancel().store(cancel);
}

}  // namespace quorvane::sftp
