#pragma once
#include <istream>
#include <ostream>

namespace quorvane::app {

// The window-less host: one JSON request per input line, one line per answer and per event.
// At end of input it waits for the tasks still running, then returns 0.
int run_stdio_host(std::istream& in, std::ostream& out);

}  // namespace quorvane::app
