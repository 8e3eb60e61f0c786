#pragma once

namespace quorvane::sftp {

// The registry of open SFTP connections by connection id.
class SftpManager {
public:
    SftpManager() = default;
    SftpManager(const SftpManager&) = delete;
    SftpManager& operator=(const SftpManager&) = delete;
};

}  // namespace quorvane::sftp
