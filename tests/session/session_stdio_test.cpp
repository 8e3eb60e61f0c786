// The session commands through the real program's window-less host.
#include <gtest/gtest.h>

#include <regex>

#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

std::vector<Json> run_stdio(const std::string& input) {
    auto r = run_program({QUORVANE_BINARY, "--stdio"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Json> lines;
    for (const auto& line : split_lines(r.out)) lines.push_back(Json::parse(line));
    return lines;
}

// Answers keyed by request id (tasks may answer out of order).
std::map<int, Json> answers(const std::vector<Json>& lines) {
    std::map<int, Json> by_id;
    for (const auto& line : lines) {
        if (line.contains("id") && line["id"].is_number()) by_id[line["id"].get<int>()] = line;
    }
    return by_id;
}

TEST(SessionCommandsStdio, InputErrors) {
    TempHome home;
    auto got = answers(run_stdio(
        R"({"id":1,"cmd":"ssh_send","args":{"sessionId":"s","b64":"QQ"}})" "\n"
        R"({"id":2,"cmd":"ssh_send","args":{"sessionId":"s","b64":"QQ=="}})" "\n"
        R"({"id":3,"cmd":"ssh_resize","args":{"sessionId":"s","cols":80,"rows":24}})" "\n"
        R"({"id":4,"cmd":"ssh_ack","args":{"sessionId":"s","bytes":18446744073709551615}})" "\n"
        R"({"id":5,"cmd":"ssh_disconnect","args":{"sessionId":"s"}})" "\n"
        R"({"id":6,"cmd":"session_is_daemon","args":{"sessionId":"s"}})" "\n"
        R"({"id":7,"cmd":"ssh_resize","args":{"sessionId":"s","cols":-1,"rows":24}})" "\n"));
    ASSERT_EQ(got.size(), 7u);
    ASSERT_TRUE(got[1].contains("err"));
    EXPECT_TRUE(got[1]["err"].get<std::string>().starts_with("bad base64: ")) << got[1];
    EXPECT_EQ(got[2]["err"], "no such session");
    EXPECT_EQ(got[3]["err"], "no such session");
    EXPECT_EQ(got[4]["ok"], nullptr);
    EXPECT_EQ(got[5]["ok"], nullptr);
    EXPECT_EQ(got[6]["ok"], false);
    EXPECT_TRUE(got[7]["err"].get<std::string>().starts_with("invalid args `cols` for command `ssh_resize`")) << got[7];
}

TEST(SessionCommandsStdio, LogToggleAnswersAPathThenNull) {
    TempHome home;
    auto got = answers(run_stdio(
        R"({"id":1,"cmd":"session_log_active","args":{"sessionId":"s"}})" "\n"
        R"({"id":2,"cmd":"session_log_toggle","args":{"sessionId":"s","title":"my build/test"}})" "\n"
        R"({"id":3,"cmd":"session_log_active","args":{"sessionId":"s"}})" "\n"
        R"({"id":4,"cmd":"session_log_toggle","args":{"sessionId":"s","title":"my build/test"}})" "\n"
        R"({"id":5,"cmd":"session_log_active","args":{"sessionId":"s"}})" "\n"));
    EXPECT_EQ(got[1]["ok"], false);
    ASSERT_TRUE(got[2]["ok"].is_string()) << got[2];
    std::filesystem::path path = got[2]["ok"].get<std::string>();
    EXPECT_EQ(path.parent_path(), home.config_home() / "Quorvane" / "logs");
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\d{8}-\d{6}-my-build-test\.log)")))
        << path;
    EXPECT_EQ(std::filesystem::file_size(path), 34u);
    EXPECT_EQ(got[3]["ok"], true);
    EXPECT_EQ(got[4]["ok"], nullptr);
    EXPECT_EQ(got[5]["ok"], false);
}

}  // namespace
}  // namespace quorvane::test
