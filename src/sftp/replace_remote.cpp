#include "sftp/detail/replace_remote.h"

namespace quorvane::sftp::detail {

boost::asio::awaitable<std::expected<void, std::string>> replace_remote(const SftpClient& sftp, const std::string& temporary,
                                                                        const std::string& target) {
    if (sftp.settings().posix_rename_offered) {
        co_return co_await with_sftp_timeout("finalize (rename)", sftp.posix_rename(temporary, target));
    }
    (void)co_await with_sftp_timeout("remove", sftp.remove_file(target));
    co_return co_await with_sftp_timeout("finalize (rename)", sftp.rename(temporary, target));
}

}  // namespace quorvane::sftp::detail
