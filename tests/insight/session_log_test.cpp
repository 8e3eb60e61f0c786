/*
 * Checks how a session log of any of three agents becomes a short conversation of user and
 * assistant texts, and which files may be read for it. The first tests give text straight to the
 * parser; the later ones go through session_log_read, which resolves the path, holds it against
 * the agents' stores, opens the file and parses its last 262,144 bytes. Expected errors are
 * compared as full strings, so they also show at which of these steps a path fails. Neighbouring
 * messages of one role are joined, which shapes many of the expected results.
 */
#include "insight/session_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/agent_home.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;
using test::AgentHome;

// Puts the text into a typed block, while user() below passes a plain string, so the parser meets
// both forms of content.
std::string assistant(const std::string& text) {
    return Json({{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}}}})
        .dump();
}
std::string user(const std::string& text) {
    return Json({{"type", "user"}, {"message", {{"role", "user"}, {"content", text}}}}).dump();
}

// Ends each line with a line feed, the last one too.
std::string joined(std::initializer_list<std::string> ls) {
    std::string out;
    for (const auto& l : ls) out += l + "\n";
    return out;
}

using Log = std::vector<std::pair<std::string, std::string>>;
// Reduces messages to pairs of strings, which compare directly and print readably when a check
// fails.
Log roles_and_texts(const std::vector<SessionMessage>& log) {
    Log out;
    for (const auto& m : log) out.emplace_back(m.role, m.text);
    return out;
}

TEST(ParseSessionLog, FormsOfTheThreeAgents) {
    struct Case {
        const char* name;
        std::string text;
        Log want;
    };
    // Lines that carry no message do not break a run: with the command and the "Caveat:" lines
    // gone, "one" and "two" are neighbours and are joined by a blank line. In the Gemini case q1
    // and a1 are gone after the $set and $push lines, and the "info" entry is skipped. Codex
    // writes messages in two forms, which join when the role is the same, while reasoning and
    // system entries are dropped. Broken JSON, bare values and a carriage return at a line's end
    // do no harm.
    const Case cases[] = {
        {"claude turns, noise does not separate replies",
         joined({user("hi"), assistant("one"), user("<command-name>x"), user("Caveat: y"), assistant("two")}),
         {{"user", "hi"}, {"assistant", "one\n\ntwo"}}},
        {"claude meta without top-level content gives nothing",
         joined({R"({"type":"user","isMeta":true,"message":{"content":"meta"}})"}),
         {}},
        {"user line with top-level content", joined({R"({"type":"user","content":"top"})"}), {{"user", "top"}}},
        {"gemini reply and snapshot forms",
         joined({R"({"type":"user","content":"q1"})", R"({"type":"gemini","content":"a1"})",
                 R"({"$set":{"messages":[]}})",
                 R"({"$push":{"messages":[{"type":"user","content":"q2"},{"type":"info","content":"x"},{"type":"gemini","content":[{"text":"a2"}]}]}})"}),
         {{"user", "q2"}, {"assistant", "a2"}}},
        {"codex event and response forms join by role",
         joined({R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"r"}]}})",
                 R"({"type":"event_msg","payload":{"type":"user_message","message":"e"}})",
                 R"({"type":"event_msg","payload":{"type":"agent_message","message":"done"}})",
                 R"({"type":"response_item","payload":{"type":"reasoning","role":"assistant","content":"no"}})",
                 R"({"type":"response_item","payload":{"type":"message","role":"system","content":"no"}})"}),
         {{"user", "r\n\ne"}, {"assistant", "done"}}},
        {"junk lines skipped", "\n  \n{bad json\n[1,2]\n\"s\"\n7\n{}\n" + user("x") + "\r\n", {{"user", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roles_and_texts(parse_session_log(c.text)), c.want);
    }
}

TEST(ParseSessionLog, KeepsTheLastEighty) {
    for (int count : {80, 81}) {
        SCOPED_TRACE(count);
        std::string text;
        // The roles have to alternate, because neighbours of one role would be joined and the
        // count would fall short.
        for (int i = 0; i < count; ++i) text += (i % 2 ? assistant("a" + std::to_string(i)) : user("u" + std::to_string(i))) + "\n";
        auto log = parse_session_log(text);
        ASSERT_EQ(log.size(), 80u);
        // With 80 messages nothing is lost and the log runs from u0 to a79. With 81 the oldest
        // goes, so it runs from a1 to u80.
        EXPECT_EQ(log.back().text, (count % 2 ? "u" : "a") + std::to_string(count - 1));
        EXPECT_EQ(log.front().text, (count == 80 ? "u0" : "a1"));
    }
}

TEST(ParseSessionLog, WrittenAsCompactJson) {
    // The line break has to come out escaped, and role has to stand before text, since the whole
    // string is compared.
    EXPECT_EQ(write_session_message({{"user", "a\nb"}, {"assistant", "c"}}).dump(),
              R"([{"role":"user","text":"a\nb"},{"role":"assistant","text":"c"}])");
}

struct SessionLogReadTest : ::testing::Test {
    test::TempHome temp;
    fs::path home = temp.home();
    // Writes a log whose first message is "hello", which tests use to recognise the file.
    fs::path log_in_claude() {
        fs::path file = home / ".claude/projects/p/s.jsonl";
        AgentHome::write(file, joined({user("hello"), assistant("there")}), std::chrono::system_clock::now());
        return file;
    }
};

TEST_F(SessionLogReadTest, AcceptedPathsAreResolvedFirst) {
    log_in_claude();
    // Invalid UTF-8 shows as U+FFFD.
    AgentHome::write(home / ".codex/sessions/s.jsonl", R"({"type":"user","content":"codex )"
                                                       "\xff"
                                                       R"("})",
                     std::chrono::system_clock::now());
    fs::create_directories(home / "elsewhere");
    AgentHome::write(home / "elsewhere/g.jsonl", joined({user("linked store")}), std::chrono::system_clock::now());
    // Here the store folder itself is a link. Its target has to be resolved just like the path
    // asked for, or a log inside it would seem to lie outside.
    fs::create_directory_symlink(home / "elsewhere", home / ".gemini");
    // The working directory belongs to the whole process, so it has to be restored even when an
    // ASSERT leaves the test early. The object must exist before the change below, because it
    // notes the directory when it is built, and it goes before the fixture takes the temporary
    // home away.
    struct BackToStart {
        fs::path start = fs::current_path();
        ~BackToStart() { fs::current_path(start); }
    } back;
    // Needed for the relative path among the cases, which is resolved against the working
    // directory.
    fs::current_path(home);
    const std::pair<std::string, std::string> accepted[] = {
        {(home / ".claude/projects/p/s.jsonl").string(), "hello"},
        {(home / ".claude/projects/p/../p/./s.jsonl").string(), "hello"},
        {home.string() + "//.codex///sessions/s.jsonl", "codex \uFFFD"},
        {".codex/sessions/s.jsonl", "codex \uFFFD"},
        {(home / ".gemini/g.jsonl").string(), "linked store"},
    };
    for (const auto& [path, first] : accepted) {
        SCOPED_TRACE(path);
        auto log = session_log_read(path);
        ASSERT_TRUE(log) << log.error();
        // front() on an empty log would be undefined, so the test has to stop here if nothing was
        // parsed.
        ASSERT_FALSE(log->empty());
        EXPECT_EQ(log->front().text, first);
    }
}

TEST_F(SessionLogReadTest, RefusedPaths) {
    log_in_claude();
    // The files outside the stores exist and are readable, so only the path check can be what
    // refuses them.
    AgentHome::write(home / ".ssh/x.jsonl", joined({user("secret")}), std::chrono::system_clock::now());
    AgentHome::write(home / ".claude-old/s.jsonl", joined({user("sibling")}), std::chrono::system_clock::now());
    fs::create_symlink(home / ".ssh/x.jsonl", home / ".claude/projects/p/link.jsonl");
    struct Case {
        std::string path, error;
    };
    const std::string missing = (home / ".claude/projects/none.jsonl").string();
    // The first three leave the stores by "..", by a link and by a name that merely begins like a
    // store. The last two pass the path check and fail later: the missing file at the open, with
    // its path in the message, and the store folder itself with the system's error for a
    // directory.
    const Case cases[] = {
        {(home / ".claude/projects/p/../../../.ssh/x.jsonl").string(), "path outside agent session stores"},
        {(home / ".claude/projects/p/link.jsonl").string(), "path outside agent session stores"},
        {(home / ".claude-old/s.jsonl").string(), "path outside agent session stores"},
        {missing, "open " + missing + ": No such file or directory (os error 2)"},
        {(home / ".claude").string(), "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto log = session_log_read(c.path);
        ASSERT_FALSE(log);
        EXPECT_EQ(log.error(), c.error);
    }
}

TEST_F(SessionLogReadTest, DevicesAndFifosInAStoreAreNotRead) {
    fs::create_directories(home / ".claude/projects");
    fs::create_symlink("/dev/zero", home / ".claude/zero.jsonl");
    // A FIFO without a writer blocks a plain open for reading, so a reader that did not guard
    // against it would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((home / ".claude/fifo.jsonl").c_str(), 0600), 0);
    // The link leads out of the store; the FIFO lies in it but is no regular file.
    EXPECT_EQ(session_log_read((home / ".claude/zero.jsonl").string()).error(), "path outside agent session stores");
    const std::string fifo = (home / ".claude/fifo.jsonl").string();
    EXPECT_EQ(session_log_read(fifo).error(), "open " + fifo + ": not a regular file");
}

TEST_F(SessionLogReadTest, OnlyTheLastWindowIsRead) {
    fs::path file = home / ".claude/projects/p/big.jsonl";
    const std::string last = user("last") + "\n";
    // The padding is what remains after both lines and the first line feed, so the file has
    // exactly the size asked for. total must be at least the length of these parts, or the
    // unsigned subtraction would wrap round.
    auto sized = [&](std::size_t total) {
        std::string first = user("first");
        std::string pad(total - first.size() - 1 - last.size(), ' ');
        return first + "\n" + pad + last;
    };
    struct Case {
        std::size_t size;
        Log want;
    };
    // At 262,144 bytes the window covers the whole file and both user lines are joined. One byte
    // more and the first line is lost.
    const Case cases[] = {
        {262'144, {{"user", "first\n\nlast"}}},
        {262'145, {{"user", "last"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The first line is cut by one byte at 262,145: it begins at offset 0 and the window at 1.
        AgentHome::write(file, sized(c.size), std::chrono::system_clock::now());
        // Makes sure that the case really sits on the boundary; a size off by one would test
        // something else.
        ASSERT_EQ(fs::file_size(file), c.size);
        auto log = session_log_read(file.string());
        ASSERT_TRUE(log) << log.error();
        EXPECT_EQ(roles_and_texts(*log), c.want);
    }
    // The file is one line without a line feed, and the window starts among its trailing spaces.
    // Dropping the cut line leaves nothing, which is an empty log and not an error.
    AgentHome::write(file, user("x") + std::string(300'000, ' '), std::chrono::system_clock::now());
    auto log = session_log_read(file.string());
    ASSERT_TRUE(log) << log.error();
    EXPECT_TRUE(log->empty());
}

}  // namespace
}  // namespace quorvane::insight
