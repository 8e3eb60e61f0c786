#pragma once
// The hidden temporary files this program made on a saved server and has not yet renamed or
// removed, one record each in <data folder>/sftp-temporaries/<server id in hex>/<random>, which
// holds the file's remote path. Each such file was made exclusively under a random name, so a
// recorded one is provably ours: a record that outlives its transfer (the program was killed, the
// server went away midway) names a file that the next connection to that server removes.
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "command/runtime.h"
#include "sftp/sftp.h"

namespace quorvane::sftp::detail {

// The record's name once it is written; none for an empty `server` (no saved server), or when it
// cannot be written, and the file then goes unrecorded.
boost::asio::awaitable<std::optional<std::string>> record_temporary(command::Runtime& runtime, std::string server, std::string path);

// The file is gone, or the user has been told where it is.
boost::asio::awaitable<void> drop_temporary_record(command::Runtime& runtime, std::string server, std::string record);

// Removes each recorded temporary of `server` that is still a plain file with a temporary's name,
// and drops the records of those removed or gone; anything else there (a link, a folder, a server
// that does not answer) keeps its record and is left alone.
boost::asio::awaitable<void> clear_left_temporaries(command::Runtime& runtime, const SftpClient& sftp, std::string server);

}  // namespace quorvane::sftp::detail
