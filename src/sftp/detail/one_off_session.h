#pragma once
// An SSH connection and SFTP session of a saved server made for one command and let go at its end.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "sftp/sftp.h"

namespace quorvane::sftp::detail {

struct OneOffSession {
    ssh::SshConnection ssh;
    SftpClient sftp;  // declared after the connection, so it goes first
    // The server's canonical ".", or "/" when it refuses, with every trailing "/" removed: "" for "/".
    std::string home;
};

// Errors pass unchanged: find_server's, the connection's, and "sftp setup: …".
boost::asio::awaitable<std::expected<OneOffSession, std::string>> open_one_off_session(std::string server_id);

}  // namespace quorvane::sftp::detail
