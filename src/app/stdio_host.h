#pragma once
#include <istream>
#include <ostream>

namespace quorvane::app {

// The window-less host: one JSON request per input line, one line per answer and per event.
// At end of input it waits for the requests still unanswered, then ends the sessions it holds itself
// (daemon-held ones are left to the daemon) and returns 0.
int run_stdio_host(std::istream& in, std::ostream& out);

}  // namespace quorvane::app
