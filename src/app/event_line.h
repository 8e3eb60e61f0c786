#pragma once
// How the window-less host writes one event: {"event":…,"window":…,"payload":…} on one line.
#include <string>
#include <string_view>

namespace quorvane::app {

// `payload_json` is already JSON text and is spliced in unchanged.
std::string event_line(std::string_view window, std::string_view event, std::string_view payload_json);

}  // namespace quorvane::app
