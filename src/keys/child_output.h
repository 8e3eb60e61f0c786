#pragma once
// Runs a program without a shell and without a terminal, feeding it bytes on its standard input
// and collecting both outputs: for tools such as ssh-keygen that would otherwise ask at a console.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::keys {

struct ChildOutput {
    int exit_code = -1;  // -1 when a signal ended it
    std::string out;
    std::string err;
};

// `argv[0]` is looked up on PATH. The child runs in a session of its own, so it has no controlling
// terminal, with the environment of this process less the names in `unset`. The error is the
// system's text for a program that could not be started.
std::expected<ChildOutput, std::string> run_child(const std::vector<std::string>& argv, std::string_view input,
                                                  const std::vector<std::string_view>& unset,
                                                  const std::vector<std::string>& extra_env = {});

}  // namespace quorvane::keys
