#include "app/run.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/command_line.h"
#include "app/stdio_host.h"

namespace quorvane::app {

int run(int argc, char** argv) {
    // A host whose reader has gone must see EPIPE, not die of the signal.
    std::signal(SIGPIPE, SIG_IGN);

    auto args = command_line_args(argc, argv);
    if (auto cwd = find_cwd_arg(args)) set_initial_cwd(normalize_cwd_arg(*cwd));

    if (has_flag(args, "--stdio")) return run_stdio_host(std::cin, std::cout);

    std::fprintf(stderr, "quorvane: this build has no desktop window yet; run it with --stdio\n");
    return 2;
}

}  // namespace quorvane::app
