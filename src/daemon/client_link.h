#pragma once
// What the rest of the program asks of the daemon client without starting it.
#include <chrono>

namespace quorvane::command {
struct AppContext;
}
namespace quorvane::session {
class SessionManager;
}

namespace quorvane::daemon {

// Asks the daemon to shut down ({"op":"shutdown"}) when this process has reached it; when that
// connection has ended since, a new one carries the request. Starts no daemon, waits for nothing
// and reports nothing.
void shutdown_if_connected(command::AppContext& app, session::SessionManager& sessions);

// When the client was started and reached the daemon: queues a "detach" for every daemon-held
// session and waits, at most `limit`, until the writer has put them on the socket. For the exit path.
void detach_all_and_flush(std::chrono::milliseconds limit);

}  // namespace quorvane::daemon
