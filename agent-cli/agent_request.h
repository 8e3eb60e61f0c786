#pragma once
// The request a `quorvane-agent` command line stands for, built apart from any I/O.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"

namespace quorvane::agent_cli {

// What the subcommands take; each reads the members its op needs.
struct RequestOptions {
    std::string op;
    std::string target;
    std::string text;  // prompt, broadcast, notify; "-" has been replaced by standard input
    std::optional<std::uint64_t> tail;
    bool only_new = false;  // read --new
    std::string grep;
    std::string state;  // wait --state
    std::optional<std::uint64_t> timeout_ms;
    std::string when;  // prompt --when
    bool force = false;
    std::string to;                                      // broadcast --to
    std::string agent, cwd, branch, remote, task, name;  // spawn
    bool no_wait = false;
};

// The request object: `op`, `from` (the pane's QUORVANE_SESSION), and the members that were given.
Json build_request(const RequestOptions& options, const std::string& from);

// A raw request: a JSON object given on the command line gets `from` when it has none; anything
// else is sent exactly as typed.
std::string raw_request_line(const std::string& text, const std::string& from);

}  // namespace quorvane::agent_cli
