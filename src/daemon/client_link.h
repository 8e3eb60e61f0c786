#pragma once
// What the rest of the program asks of the daemon client without starting it.

namespace quorvane::daemon {

// Queues {"op":"shutdown"} to the daemon when this process's client was started and reached it;
// starts nothing, waits for nothing and reports nothing.
void shutdown_if_connected();

}  // namespace quorvane::daemon
