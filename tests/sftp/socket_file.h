#pragma once
// A Unix socket bound at a path, so a folder holds an entry that is neither file nor folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace quorvane::test {

class SocketFile {
public:
    explicit SocketFile(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const auto& text = path.native();
        EXPECT_LT(text.size(), sizeof addr.sun_path);
        std::copy_n(text.begin(), std::min(text.size(), sizeof addr.sun_path - 1), addr.sun_path);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    }
    ~SocketFile() { ::close(fd_); }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

private:
    int fd_;
};

}  // namespace quorvane::test
