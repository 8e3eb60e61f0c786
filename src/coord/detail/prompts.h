#pragma once
// What the join check and the approvals share: how long a prompt waits for the user, and the
// emission of events, whose failure coordination never reports.
#include <chrono>
#include <string_view>

#include "command/app_context.h"
#include "coord/coord_json.h"
#include "util/json.h"

namespace quorvane::coord::detail {

inline constexpr std::chrono::seconds prompt_answer_limit{300};

// Every coordination event goes to the main window only, its members in ascending byte order.
inline void emit_to_main(command::AppContext& app, std::string_view event, const Json& payload) {
    try {
        app.events.emit("main", event, with_sorted_keys(payload));
    } catch (...) {
        // A page that cannot be told changes nothing about the request.
    }
}

}  // namespace quorvane::coord::detail
