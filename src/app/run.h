#pragma once

namespace quorvane::app {

// The program: reads the command line, then hands the first thread to the chosen host.
int run(int argc, char** argv);

}  // namespace quorvane::app
