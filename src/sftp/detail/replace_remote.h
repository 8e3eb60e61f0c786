#pragma once
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "sftp/sftp.h"

namespace quorvane::sftp::detail {

// Moves a complete temporary file onto its target, replacing it. With the server's one-step
// rename a failed rename leaves the old target in place; without it the old target is removed
// first, and a failed rename then leaves only the temporary file. Errors: "finalize (rename): …".
boost::asio::awaitable<std::expected<void, std::string>> replace_remote(const SftpClient& sftp, const std::string& temporary,
                                                                        const std::string& target);

}  // namespace quorvane::sftp::detail
