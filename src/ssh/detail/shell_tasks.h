#pragma once
// The two tasks of a running SSH terminal session.
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "session/output_flow.h"
#include "session/session_input.h"
#include "ssh/detail/port_forward.h"
#include "ssh/detail/shell_stream.h"
#include "ssh/ssh.h"

namespace quorvane::command {
struct AppContext;
}
namespace quorvane::session {
class SessionManager;
}

namespace quorvane::ssh::detail {

// Output waits for more while it is younger than this …
inline constexpr std::chrono::milliseconds batch_age_limit{16};
// … and is sent once this long passes without any more, or once it holds more than
// `batch_bytes_limit`.
inline constexpr std::chrono::milliseconds batch_quiet_limit{5};

// Drains the session's input queue into the channel until the queue ends, a write fails, or a
// `Close` comes (which raises the disconnect first). The queue carries no `Ack`: the registry's
// count is all the reader needs.
boost::asio::awaitable<void> ssh_channel_control(std::shared_ptr<ShellStream> stream, session::InputReceiver input);

struct ReaderState {
    command::AppContext& app;
    session::SessionManager& sessions;
    std::string session_id;
    SshConnection connection;
    std::shared_ptr<ShellStream> stream;
    std::shared_ptr<session::OutputFlow> flow;
    std::vector<std::shared_ptr<PortForward>> forwards;
};

// Reads the channel into batches for the output path under the flow gate; when the channel ends
// or the session is closed, stops the input and the forwards, emits "ssh-closed" with "eof",
// "closed" or "disconnected", removes the session and lets the connection go.
boost::asio::awaitable<void> ssh_channel_reader(std::unique_ptr<ReaderState> state);

}  // namespace quorvane::ssh::detail
