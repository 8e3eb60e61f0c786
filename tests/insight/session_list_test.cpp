/*
 * Checks the scan that gathers recent sessions of three agents from the stores in a home folder
 * into one list, newest first and at most sixty long. Small builders produce the opening lines of
 * each agent's log, and a test writes them with chosen modification times, since these decide
 * order and selection. The scan takes no path, so the temporary home has to be in place before it
 * runs. The later tests cover what bounds the reading: only a file's head, and regular files only.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "insight/session_list.h"
#include "support/agent_home.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AgentHome;
using test::WallTime;

// Gives a single line without a line feed, and derives the working folder from the id so that a
// test can predict it.
std::string claude_session(const std::string& id, const std::string& title, bool sidechain = false) {
    Json line = {{"isSidechain", sidechain}, {"type", "user"}, {"sessionId", id}, {"cwd", "/work/" + id}, {"message", {{"role", "user"}, {"content", title}}}};
    return line.dump();
}

// Takes two lines: the id and folder come from the first, the title from the user's message in the
// second.
std::string codex_session(const std::string& id, const std::string& title) {
    Json meta = {{"type", "session_meta"}, {"payload", {{"id", id}, {"cwd", "/c"}, {"source", "cli"}}}};
    Json user = {{"type", "event_msg"}, {"payload", {{"type", "user_message"}, {"message", title}}}};
    return meta.dump() + "\n" + user.dump();
}

std::string gemini_session(const std::string& id, const std::string& title) {
    return Json({{"sessionId", id}, {"kind", "main"}}).dump() + "\n" +
           Json({{"type", "user"}, {"content", title}}).dump() + "\n";
}

struct SessionListTest : ::testing::Test {
    test::TempHome temp;
    AgentHome home{temp.home()};
    WallTime base = WallTime(std::chrono::seconds(1'700'000'000));

    // A fatal ASSERT cannot be used in a function that returns a value, so a failed scan is
    // recorded here and an empty list handed back.
    std::vector<AgentSessionInfo> scan() {
        auto r = agent_sessions_scan();
        EXPECT_TRUE(r) << r.error();
        return r ? *r : std::vector<AgentSessionInfo>{};
    }
};

// The conversion to unsigned is valid only for times from 1970 on, which holds for the times
// passed in here.
std::uint64_t ms(WallTime t) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

TEST_F(SessionListTest, SixtyNewestOfAGeneratedTreeWithoutSideChains) {
    // 110 files over the three stores, at distinct times; the ten newest are side-chains.
    std::vector<std::uint64_t> kept_times;
    for (int i = 0; i < 110; ++i) {
        WallTime at = base + std::chrono::seconds(i);
        std::string id = "session-" + std::to_string(i);
        std::string name = "p" + std::to_string(i % 7) + "/" + id + ".jsonl";
        // Side-chains are split off first; the remaining hundred files go to Claude, Codex and
        // Gemini in turn by the remainder of i divided by 3.
        if (i >= 100) {
            home.claude_log(name, {claude_session(id, "side", true)}, at);
        } else if (i % 3 == 0) {
            home.claude_log(name, {claude_session(id, "title " + id)}, at);
        } else if (i % 3 == 1) {
            home.codex_log("2025/01/" + id + ".jsonl", {codex_session(id, "title " + id)}, at);
        } else {
            AgentHome::write(temp.home() / ".gemini/tmp" / ("h" + std::to_string(i)) / "chats" / (id + ".jsonl"),
                             gemini_session(id, "title " + id), at);
        }
        if (i < 100) kept_times.push_back(ms(at));
    }
    auto sessions = scan();
    // Side-chains have to be dropped before the list is cut to sixty. Cutting first would let the
    // ten newest files use up places and leave only fifty sessions.
    ASSERT_EQ(sessions.size(), 60u);
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        SCOPED_TRACE(k);
        // kept_times grows with i, so row 0 has to be file 99 and row 59 file 40; files 0 to 39
        // fall off the end.
        EXPECT_EQ(sessions[k].mtime_ms, kept_times[99 - k]);
        EXPECT_EQ(sessions[k].title, "title " + sessions[k].session_id);
        EXPECT_NE(sessions[k].title, "side");
    }
}

TEST_F(SessionListTest, NoStoresGiveAnEmptyList) { EXPECT_TRUE(scan().empty()); }

TEST_F(SessionListTest, TiesKeepStoreOrderAndOldFilesDrop) {
    WallTime at = base + 5s;
    // Codex is written first and Claude still has to come out first, so with equal times the order
    // of the stores decides and not the order of creation.
    home.codex_log("x/codex-one.jsonl", {codex_session("codex-one", "c")}, at);
    home.claude_log("p/claude-one.jsonl", {claude_session("claude-one", "a")}, at);
    // A modification time before 1970 removes the file from the list.
    home.claude_log("p/claude-old.jsonl", {claude_session("claude-old", "o")}, WallTime(-10s));
    auto sessions = scan();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].agent, "claude");
    EXPECT_EQ(sessions[1].agent, "codex");
    EXPECT_EQ(sessions[0].path, (temp.home() / ".claude/projects/p/claude-one.jsonl").string());
    EXPECT_EQ(sessions[0].cwd, "/work/claude-one");
}

TEST_F(SessionListTest, OnlyTheHeadOfALargeFileIsRead) {
    // A title that first appears past 48 KiB is never seen; the cut line before it is skipped.
    std::string filler(49'000, 'x');
    // The first line takes about 49,050 bytes. The line with the title therefore starts inside the
    // 49,152 bytes of the head and runs past their end, so it is cut and does not parse, and a
    // session without a title is not listed.
    auto file = home.claude_log("p/big.jsonl",
                                {R"({"sessionId":"big-session","cwd":"/b","pad":")" + filler + "\"}",
                                 claude_session("big-session", "too late")},
                                base);
    EXPECT_TRUE(scan().empty());
    // Now the title stands in the first line, and the ten million bytes after it must neither
    // matter nor hide it.
    AgentHome::write(file, claude_session("big-session", "early") + "\n{\"pad\":\"" + std::string(10'000'000, 'y') + "\"}\n",
                     base);
    auto sessions = scan();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].title, "early");
}

TEST_F(SessionListTest, GeminiProjectRoot) {
    struct Case {
        const char* name;
        std::optional<std::string> project_root;  // nothing: no such file
        std::optional<std::string> cwd;
    };
    const Case cases[] = {
        {"trimmed path", "  /home/u/proj \n", "/home/u/proj"},
        {"blank", " \n", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
        {"not UTF-8", "/home/\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the store keeps the .project_root of one case from reaching the next, above all
        // the case in which the file is missing.
        fs::remove_all(temp.home() / ".gemini");
        // The session lies in h/chats and its .project_root in h, one level above the folder that
        // holds the session.
        AgentHome::write(temp.home() / ".gemini/tmp/h/chats/gem-0001.jsonl", gemini_session("gem-0001", "q"), base);
        if (c.project_root) AgentHome::write(temp.home() / ".gemini/tmp/h/.project_root", *c.project_root, base);
        auto sessions = scan();
        // An unusable project root costs only the working folder; the session itself stays in the
        // list.
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].cwd, c.cwd);
    }
    // A session file directly in tmp takes the project root of .gemini itself.
    fs::remove_all(temp.home() / ".gemini");
    AgentHome::write(temp.home() / ".gemini/tmp/gem-0002.jsonl", gemini_session("gem-0002", "q"), base);
    AgentHome::write(temp.home() / ".gemini/.project_root", "/top", base);
    auto sessions = scan();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].cwd, "/top");
}

TEST_F(SessionListTest, ADeviceOrFifoNamedLikeASessionIsNotRead) {
    home.claude_log("p/real-one.jsonl", {claude_session("real-one", "r")}, base);
    fs::create_directories(temp.home() / ".claude/projects/q");
    // Reading /dev/zero never reaches an end, and opening a FIFO without a writer would block. A
    // scan that went by the name alone would hang or read without use.
    fs::create_symlink("/dev/zero", temp.home() / ".claude/projects/q/zero.jsonl");
    ASSERT_EQ(::mkfifo((temp.home() / ".claude/projects/q/fifo.jsonl").c_str(), 0600), 0);
    auto sessions = scan();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].session_id, "real-one");
}

}  // namespace
}  // namespace quorvane::insight
