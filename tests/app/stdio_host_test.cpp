// The window-less host, run as the real program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

std::vector<std::string> run_stdio(const std::vector<std::string>& extra_args, const std::string& input) {
    std::vector<std::string> argv = {QUORVANE_BINARY, "--stdio"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    auto r = run_program(argv, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return split_lines(r.out);
}

TEST(StdioHost, InitialCwdIsTakenOnce) {
    TempHome home;
    auto lines = run_stdio({"--cwd", "/tmp/x"},
                           "{\"id\":1,\"cmd\":\"take_initial_cwd\",\"args\":{}}\n"
                           "{\"id\":2,\"cmd\":\"take_initial_cwd\",\"args\":{}}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":1,"ok":"/tmp/x"})", R"({"id":2,"ok":null})"}));
}

TEST(StdioHost, UnknownCommandNamesTheNameAsSent) {
    TempHome home;
    auto lines = run_stdio({}, "{\"id\":3,\"cmd\":\"load_confiG\",\"args\":{}}\n"
                               "{\"id\":4,\"cmd\":\"take_initial_cwd \"}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":3,"err":"Command load_confiG not found"})",
                                               R"({"id":4,"err":"Command take_initial_cwd  not found"})"}));
}

TEST(StdioHost, BadLinesAreAnsweredAndTheHostGoesOn) {
    TempHome home;
    auto lines = run_stdio({"--cwd=/srv"}, "not json\n"
                                           "\n"
                                           "[1,2]\n"
                                           "{\"id\":\"a\",\"cmd\":7}\n"
                                           "{\"id\":5,\"cmd\":\"take_initial_cwd\",\"args\":{\"extra\":1},\"window\":\"main\"}\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Json::parse(lines[0])["id"], nullptr);
    EXPECT_TRUE(Json::parse(lines[0]).contains("err"));
    EXPECT_TRUE(Json::parse(lines[1]).contains("err"));
    EXPECT_EQ(Json::parse(lines[2])["id"], "a");
    EXPECT_EQ(lines[3], R"({"id":5,"ok":"/srv"})");
}

}  // namespace
}  // namespace quorvane::test
