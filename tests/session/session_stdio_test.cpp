// The session commands through the real program's window-less host.
#include <gtest/gtest.h>

#include <regex>

#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

// Feeds all requests at once and collects what the program printed until it exited. Each output
// line has to be JSON by itself, as Json::parse throws on anything else.
std::vector<Json> run_stdio(const std::string& input) {
    auto r = run_program({build::quorvane(), "--stdio"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Json> lines;
    for (const auto& line : split_lines(r.out)) lines.push_back(Json::parse(line));
    return lines;
}

// Answers keyed by request id (tasks may answer out of order).
std::map<int, Json> answers(const std::vector<Json>& lines) {
    std::map<int, Json> by_id;
    for (const auto& line : lines) {
        // Lines without a numeric id answer no request and are skipped. If an id came twice, the
        // later line would replace the earlier one.
        if (line.contains("id") && line["id"].is_number()) by_id[line["id"].get<int>()] = line;
    }
    return by_id;
}

TEST(SessionCommandsStdio, InputErrors) {
    TempHome home;
    auto got = answers(run_stdio(
        R"({"id":1,"cmd":"ssh_send","args":{"sessionId":"s","b64":"QQ"}})"
        "\n"
        R"({"id":2,"cmd":"ssh_send","args":{"sessionId":"s","b64":"QQ=="}})"
        "\n"
        R"({"id":3,"cmd":"ssh_resize","args":{"sessionId":"s","cols":80,"rows":24}})"
        "\n"
        R"({"id":4,"cmd":"ssh_ack","args":{"sessionId":"s","bytes":18446744073709551615}})"
        "\n"
        R"({"id":5,"cmd":"ssh_disconnect","args":{"sessionId":"s"}})"
        "\n"
        R"({"id":6,"cmd":"session_is_daemon","args":{"sessionId":"s"}})"
        "\n"
        R"({"id":7,"cmd":"ssh_resize","args":{"sessionId":"s","cols":-1,"rows":24}})"
        "\n"));
    ASSERT_EQ(got.size(), 7u);
    ASSERT_TRUE(got[1].contains("err"));
    // Request 1 names an unknown session too, yet the base64 error wins: the data is decoded
    // before the session is looked up. Request 2 has valid data and gets as far as the lookup.
    EXPECT_TRUE(got[1]["err"].get<std::string>().starts_with("bad base64: ")) << got[1];
    EXPECT_EQ(got[2]["err"], "no such session");
    EXPECT_EQ(got[3]["err"], "no such session");
    // The count sent is 2^64 - 1, the largest unsigned 64-bit value, so it has to be decoded
    // without overflow before the unknown session is ignored.
    EXPECT_EQ(got[4]["ok"], nullptr);
    EXPECT_EQ(got[5]["ok"], nullptr);
    EXPECT_EQ(got[6]["ok"], false);
    // A negative width fails while the arguments are decoded, so the error names the argument and
    // not the missing session.
    EXPECT_TRUE(got[7]["err"].get<std::string>().starts_with("invalid args `cols` for command `ssh_resize`")) << got[7];
}

TEST(SessionCommandsStdio, LogToggleAnswersAPathThenNullAndRefusesAnUnknownSession) {
    TempHome home;
    HostProcess host;
    // A real local shell is opened because the toggle command accepts only the id of a live
    // session.
    Json opened = host.call(1, "local_connect", {{"params", {{"shell", "/bin/sh"}, {"cwd", "/"}, {"cols", 80}, {"rows", 24}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    const std::string id = opened["ok"];
    const Json log_args = {{"sessionId", id}, {"title", "my build/test"}};
    EXPECT_EQ(host.call(2, "session_log_active", {{"sessionId", id}})["ok"], false);
    Json started = host.call(3, "session_log_toggle", log_args);
    ASSERT_TRUE(started["ok"].is_string()) << started;
    std::filesystem::path path = started["ok"].get<std::string>();
    const auto logs = home.config_home() / "Quorvane" / "logs";
    EXPECT_EQ(path.parent_path(), logs);
    // The host runs on the real clock, so the name is matched by pattern: eight digits, six
    // digits, then the cleaned title.
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\d{8}-\d{6}-my-build-test\.log)")))
        << path;
    EXPECT_EQ(host.call(4, "session_log_active", {{"sessionId", id}})["ok"], true);
    // The same arguments sent again stop the log, and null in place of a path tells the caller so.
    EXPECT_EQ(host.call(5, "session_log_toggle", log_args)["ok"], nullptr);
    EXPECT_EQ(host.call(6, "session_log_active", {{"sessionId", id}})["ok"], false);

    // Nothing would ever stop a log for an id without a session: none is started, no file made.
    EXPECT_EQ(host.call(7, "session_log_toggle", {{"sessionId", "nobody"}, {"title", "other"}})["err"], "no such session");
    EXPECT_EQ(host.call(8, "session_log_active", {{"sessionId", "nobody"}})["ok"], false);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(logs)) files.push_back(e.path());
    // The folder still holds just the first log, so the refused toggle was turned down before it
    // created a file.
    EXPECT_EQ(files, std::vector<std::filesystem::path>{path});
    // The shell's session is ended before the host is asked to quit, and the host then has to exit
    // with 0.
    host.end_session(9, id);
    EXPECT_EQ(host.quit(), 0);
}

}  // namespace
}  // namespace quorvane::test
