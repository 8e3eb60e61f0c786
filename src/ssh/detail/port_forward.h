#pragma once
// One local port forward of a terminal session: a listener on 127.0.0.1 whose accepted connections
// each become a direct-tcpip channel of the session's connection.
#include <memory>
#include <string>

#include "config/records.h"

namespace quorvane::command {
struct AppContext;
}

namespace quorvane::ssh {
class Connection;
}

namespace quorvane::ssh::detail {

class PortForward {
public:
    virtual ~PortForward() = default;
    // Closes the listener and every connection it carries; writes no line.
    virtual void stop() = 0;
};

// Starts serving at once; the pane hears of it through the session's output.
std::shared_ptr<PortForward> start_port_forward(command::AppContext& app, std::string session_id,
                                                std::shared_ptr<Connection> connection, config::Forward forward);

// The grey status line as written into the pane.
std::string forward_status_line(std::string_view text);

}  // namespace quorvane::ssh::detail
