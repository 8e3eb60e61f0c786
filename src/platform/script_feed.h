#pragma once
// How the window host hands events to a page. Each script it asks the engine to run lives, until
// the page has run it, in this process, in the engine's message queue and in the web process, and
// as it runs the page's heap holds its text again in strings and bytes; scripts sent faster than
// the page runs them piled up there by the tens of megabytes while output poured into several
// panes. So a page has one script at a time, and the events that come meanwhile wait here, to go
// together in the next one, up to a size that keeps each script's copies small.
#include <cstddef>
#include <deque>
#include <string>

namespace quorvane::platform {

// The most event text one script carries, unless a single event is larger (an event is never split).
inline constexpr std::size_t max_script_bytes = 1024 * 1024;

// How many of the queued events, from the front, the next script to the page carries: none while
// the page has not yet run the one before, else as many as fit in `max_bytes`, and at least one.
inline std::size_t events_for_next_script(bool script_running, const std::deque<std::string>& queued,
                                          std::size_t max_bytes = max_script_bytes) {
    if (script_running) return 0;
    std::size_t count = 0, bytes = 0;
    for (const auto& event : queued) {
        if (count > 0 && bytes + event.size() > max_bytes) break;
        bytes += event.size();
        ++count;
    }
    return count;
}

}  // namespace quorvane::platform
