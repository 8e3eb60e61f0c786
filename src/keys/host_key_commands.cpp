#include "keys/host_key_commands.h"

#include <cstdint>

#include "keys/known_hosts.h"

namespace quorvane::keys {
namespace {

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

command::Result forget_host_key(const command::CallWith<ForgetHostKeyArgs>& call) {
    const auto& host = call.args.host;
    auto port = static_cast<std::uint16_t>(call.args.port);
    auto done = known_hosts_forget(host, port);
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

command::Result trust_host_key(const command::CallWith<TrustHostKeyArgs>& call) {
    const auto& host = call.args.host;
    auto port = static_cast<std::uint16_t>(call.args.port);
    const auto& detail = call.args.detail;

    // A line break would write a second, forged line into known_hosts; a blank in the host would
    // make the line's key end early and trust another host.
    if (host.find_first_of(" \t\r\n") != std::string::npos) {
        return std::unexpected(std::string("host must not contain blanks or line breaks"));
    }
    const auto space = detail.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == detail.size() || has_line_break(detail)) {
        return std::unexpected(std::string("fingerprint must be \"algorithm fingerprint\""));
    }
    auto done = known_hosts_append(host, port, detail.substr(0, space), detail.substr(space + 1));
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

}  // namespace quorvane::keys
