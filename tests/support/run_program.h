#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace quorvane::test {

struct ProgramResult {
    int exit_code = -1;  // -1 when it was killed by a signal or by the hang guard
    std::string out;
    std::string err;
};

// Runs a program with `input` on its standard input and collects both outputs.
// `hang_guard` only keeps a broken program from stalling the suite.
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input,
                          std::chrono::seconds hang_guard = std::chrono::seconds(60));

// The lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace quorvane::test
