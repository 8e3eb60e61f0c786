#pragma once
// What the rest of the program asks of the daemon client without starting it.
#include <chrono>

namespace quorvane::daemon {

// Queues {"op":"shutdown"} to the daemon when this process's client was started and reached it;
// starts nothing, waits for nothing and reports nothing.
void shutdown_if_connected();

// When the client was started and reached the daemon: queues a "detach" for every daemon-held
// session and waits, at most `limit`, until the writer has put them on the socket. For the exit path.
void detach_all_and_flush(std::chrono::milliseconds limit);

}  // namespace quorvane::daemon
