#include "sftp/detail/session.h"
#include "util/utf8.h"

namespace quorvane::sftp::detail {

std::string failure_of(const Reply& reply) {
    if (reply.type != fxp::status) return "Unexpected packet";
    auto status = decode_status(reply.body);
    if (!status) return status.error();
    if (status->code == status_code::ok) return "Unexpected packet";
    return status_text(status->code) + ": " + util::utf8_lossy(status->message);
}

std::expected<void, std::string> status_result(const ReplyResult& reply) {
    if (!reply) return std::unexpected(reply.error());
    if (reply->type != fxp::status) return std::unexpected(std::string("Unexpected packet"));
    auto status = decode_status(reply->body);
    if (!status) return std::unexpected(status.error());
    if (status->code != status_code::ok) return std::unexpected(status_text(status->code) + ": " + util::utf8_lossy(status->message));
    return {};
}

}  // namespace quorvane::sftp::detail
