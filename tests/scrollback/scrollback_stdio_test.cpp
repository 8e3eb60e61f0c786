// The scrollback commands through the real program's window-less host.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/build_paths.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/json.h"

namespace quorvane::test {
namespace {
using namespace std::chrono_literals;

// Sends the requests in order, each answered before the next is sent, so that file work is ordered.
std::vector<Json> run_each(const std::vector<Json>& requests) {
    std::vector<Json> answers;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Json request = requests[i];
        // The index serves as the request's id, and the answer ends up at the same index in the
        // result.
        request["id"] = i;
        // Every request gets a process of its own, so whatever a later one finds must have come
        // from disk and not from memory.
        auto r = run_program({build::quorvane(), "--stdio"}, request.dump() + "\n");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        auto lines = split_lines(r.out);
        // The answer is taken from the last line. A run without output adds an empty value, which
        // keeps the later answers at their indexes.
        answers.push_back(lines.empty() ? Json() : Json::parse(lines.back()));
    }
    return answers;
}

// Leaves the id out, as run_each sets it.
Json cmd(const char* name, Json args) { return Json{{"cmd", name}, {"args", std::move(args)}}; }

std::filesystem::path folder_of(const TempHome& home) { return home.config_home() / "Quorvane" / "scrollback"; }

TEST(ScrollbackStdio, SaveLoadAndPositions) {
    TempHome home;
    // The order matters: the loads and lookups for p1 depend on the third request, the first one
    // that saves anything.
    auto got = run_each({
        cmd("scrollback_save", {{"id", std::string(65, 'a')}, {"b64", ""}, {"session", nullptr}, {"pos", nullptr}, {"owner", nullptr}}),
        cmd("scrollback_save", {{"id", "p1"}, {"b64", "QQ"}}),
        cmd("scrollback_save", {{"id", "p1"}, {"b64", util::base64_encode("snapshot")}, {"session", "s"}, {"pos", 1234}, {"owner", "k"}}),
        cmd("scrollback_load", {{"id", "p1"}}),
        cmd("scrollback_position", {{"id", "p1"}, {"session", "s"}}),
        cmd("scrollback_position", {{"id", "p1"}, {"session", "t"}}),
        cmd("scrollback_session", {{"id", "p1"}, {"owner", "k"}}),
        cmd("scrollback_load", {{"id", "none"}}),
        cmd("scrollback_save", {{"id", "p2"}, {"b64", "eA=="}, {"session", "a b"}, {"pos", 1}}),
        cmd("scrollback_load", {{"id", "a/b"}}),
    });
    EXPECT_EQ(got[0]["err"], "bad scrollback id");
    // "QQ" lacks its padding; the decoder wants "QQ==". The request is refused, not read
    // leniently.
    EXPECT_TRUE(got[1]["err"].get<std::string>().starts_with("bad base64: ")) << got[1];
    // A save that worked answers null, so the answer itself is printed in case there was an error
    // instead.
    EXPECT_EQ(got[2]["ok"], nullptr) << got[2];
    EXPECT_EQ(got[3]["ok"], util::base64_encode("snapshot"));
    EXPECT_EQ(got[4]["ok"], 1234);
    // A position asked for under another session is null and not an error, and so is the snapshot
    // of an unknown pane below.
    EXPECT_EQ(got[5]["ok"], nullptr);
    EXPECT_EQ(got[6]["ok"], "s");
    EXPECT_EQ(got[7]["ok"], nullptr);
    // The session is checked before the snapshot is written: the data in this request is valid,
    // yet p2.bin must not appear.
    EXPECT_EQ(got[8]["err"], "bad scrollback session");
    EXPECT_FALSE(std::filesystem::exists(folder_of(home) / "p2.bin")) << "a refused save wrote its snapshot";
    EXPECT_EQ(got[9]["err"], "bad scrollback id");
}

TEST(ScrollbackStdio, SizeLimit) {
    TempHome home;
    // 5 MiB, written out instead of taken from the program's constant, so a change to the limit
    // shows up here. It applies to the decoded bytes: as base64 this text is 6,990,508 characters
    // long.
    std::string limit(5'242'880, 'x');
    auto got = run_each({
        cmd("scrollback_save", {{"id", "big"}, {"b64", util::base64_encode(limit)}, {"session", "s"}, {"pos", 9}}),
        cmd("scrollback_save", {{"id", "big"}, {"b64", util::base64_encode(limit + "y")}, {"session", "s"}, {"pos", 10}}),
    });
    EXPECT_EQ(got[0]["ok"], nullptr) << got[0];
    EXPECT_EQ(got[1]["err"], "scrollback too large");
    // The refused second save left the first one's snapshot in place.
    EXPECT_EQ(std::filesystem::file_size(folder_of(home) / "big.bin"), limit.size());
    // The .pos goes first and is not undone by a refused snapshot.
    std::ifstream pos(folder_of(home) / "big.pos");
    std::stringstream text;
    text << pos.rdbuf();
    // Both saves wrote their position, 9 and then 10, so the record is now ahead of the snapshot
    // it stands beside.
    EXPECT_EQ(text.str(), "s 10");
}

TEST(ScrollbackStdio, GcAndDelete) {
    TempHome home;
    auto got = run_each({
        cmd("scrollback_save", {{"id", "a"}, {"b64", "eA=="}, {"session", "s"}, {"pos", 1}}),
        cmd("scrollback_save", {{"id", "b"}, {"b64", "eA=="}, {"session", "s"}, {"pos", 1}}),
        cmd("scrollback_save", {{"id", "c"}, {"b64", "eA=="}}),
    });
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the next process starts. The same holds for the line below, whose file then has its
    // time set back.
    std::ofstream(folder_of(home) / "notes.txt") << "x";
    std::ofstream(folder_of(home) / "a.tmp-0") << "x";
    // A crashed save's leftover: a save still under way would keep it.
    std::filesystem::last_write_time(folder_of(home) / "a.tmp-0", std::filesystem::file_time_type::clock::now() - 2min);
    // The first request should drop b, the notes and the old temporary, the second c. The bad id
    // is answered like any other delete, and the last request, with nothing to keep, takes what is
    // left of a.
    got = run_each({
        cmd("scrollback_gc", {{"keep", {"a", "c"}}}),
        cmd("scrollback_delete", {{"id", "c"}}),
        cmd("scrollback_delete", {{"id", "../a"}}),
        cmd("scrollback_gc", {{"keep", Json::array()}}),
    });
    EXPECT_EQ(got[0]["ok"], nullptr);
    EXPECT_EQ(got[1]["ok"], nullptr);
    EXPECT_EQ(got[2]["ok"], nullptr);
    EXPECT_EQ(got[3]["ok"], nullptr);
    // The folder itself stays, since is_empty throws for a path that doesn't exist.
    EXPECT_TRUE(std::filesystem::is_empty(folder_of(home)));
}

// Looks at the folder after a single gc with a pane still listed, where both files of that pane
// must survive.
TEST(ScrollbackStdio, GcKeepsOnlyTheListedPane) {
    TempHome home;
    run_each({
        cmd("scrollback_save", {{"id", "a"}, {"b64", "eA=="}, {"session", "s"}, {"pos", 1}}),
        cmd("scrollback_save", {{"id", "b"}, {"b64", "eA=="}, {"session", "s"}, {"pos", 1}}),
    });
    std::ofstream(folder_of(home) / "notes.txt") << "x";
    auto got = run_each({cmd("scrollback_gc", {{"keep", {"a"}}})});
    EXPECT_EQ(got[0]["ok"], nullptr);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_of(home))) names.push_back(e.path().filename());
    // Directory order isn't fixed, so the names are sorted before they're compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "a.pos"}));
}

}  // namespace
}  // namespace quorvane::test
