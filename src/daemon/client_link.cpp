#include "daemon/client_link.h"

namespace quorvane::daemon {

// No daemon client exists in this process yet, so there is never a connected daemon to ask.
void shutdown_if_connected() {}

}  // namespace quorvane::daemon
