/*
 * Takes the pending reason, if there is one, and reports it on stderr and to the main window;
 * without a reason it does nothing.
 */
#include "daemon/unavailable_notice.h"

#include <cstdio>

#include "command/app_context.h"
#include "daemon/client.h"

namespace quorvane::daemon {

void tell_daemon_unavailable(command::AppContext& app) {
    const auto reason = take_unavailable_reason();
    if (!reason) return;
    std::fprintf(stderr, "quorvane: shells are not kept alive across restarts: %s\n", reason->c_str());
    app.events.emit("main", "daemon-unavailable", Json{{"reason", *reason}});
}

}  // namespace quorvane::daemon
