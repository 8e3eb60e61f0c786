/*
 * Declares the task that opens an SSH shell and answers with its session id; the argument record
 * names `read_connect_params` as the reader of its one field.
 */
#pragma once
#include "command/call.h"
#include "ssh/connect_params.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::ssh {

struct SshConnectArgs {
    ConnectParams params;
    static constexpr auto fields() {
        return std::tuple{command::record_arg("params", &SshConnectArgs::params, read_connect_params, "ConnectParams")};
    }
};

// Task: params (ConnectParams) → the new session's id.
boost::asio::awaitable<command::Result> ssh_connect(session::SessionManager& sessions, const command::CallWith<SshConnectArgs>& call);

}  // namespace quorvane::ssh
