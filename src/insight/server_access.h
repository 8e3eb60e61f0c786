#pragma once
// How the server commands reach a saved server: the connection a terminal pane already holds to
// it, else a new one for the length of the command.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "command/call.h"
#include "sftp/sftp.h"
#include "ssh/ssh.h"

namespace quorvane::insight {

// A whole attempt on a borrowed live connection, SFTP session and work included.
inline constexpr auto live_attempt_limit = std::chrono::seconds(30);

// The work of an SFTP command on one session; it may run twice, so it borrows what it is given.
using SftpWork = std::function<boost::asio::awaitable<command::Result>(const sftp::SftpClient&)>;

// A new connection from the saved server's login: "server not found", the connect errors.
boost::asio::awaitable<std::expected<ssh::SshConnection, std::string>> connect_saved_server(std::string server_id);

// The live connection when a pane holds one, else a new one; one attempt, no limit of its own.
boost::asio::awaitable<std::expected<ssh::SshConnection, std::string>> live_or_new_connection(std::string server_id);

// Runs `work` on an SFTP session of the live connection within the attempt limit; when there is
// none, or that attempt fails in any way, runs it on a new connection and answers with that.
boost::asio::awaitable<command::Result> with_server_sftp(std::string server_id, SftpWork work,
                                                         std::chrono::milliseconds live_limit = live_attempt_limit);

// The folder the server's SFTP session starts in, without trailing "/"; "" when it cannot be had.
boost::asio::awaitable<std::string> remote_home(const sftp::SftpClient& client);

}  // namespace quorvane::insight
