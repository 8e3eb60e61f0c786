/*
 * Runs the program once over a batch of JSON requests, then lets a test pick answers out of the
 * returned lines by id.
 */
#include "support/build_paths.h"
#include "support/stdio_exchange.h"

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace quorvane::test {

std::vector<Json> stdio_exchange(const std::vector<Json>& requests, const std::vector<std::string>& extra_args) {
    std::string input;
    for (const auto& r : requests) input += r.dump() + "\n";
    std::vector<std::string> argv = {build::quorvane(), "--stdio"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    auto result = run_program(argv, input);
    // A non-fatal check: the lines printed before a failed exit are still parsed and returned.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<Json> lines;
    for (const auto& line : split_lines(result.out)) lines.push_back(Json::parse(line));
    return lines;
}

Json answer_for(const std::vector<Json>& lines, int id) {
    for (const auto& line : lines) {
        // Lines without an id are passed over, and the first match wins if an id occurs twice.
        if (line.contains("id") && line["id"] == id) return line;
    }
    // Records the failure but lets the caller go on, with a null value as the answer.
    ADD_FAILURE() << "no answer for request " << id;
    return Json(nullptr);
}

Json request(int id, const std::string& cmd, Json args) {
    Json r;
    r["id"] = id;
    r["cmd"] = cmd;
    r["args"] = std::move(args);
    return r;
}

}  // namespace quorvane::test
