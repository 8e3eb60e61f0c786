/*
 * Checks how the head of an agent's session log becomes a session entry, and the text helpers
 * around it. Most tests run a table of inputs, with SCOPED_TRACE naming the failing row. The main
 * table feeds JSON lines for Claude, Codex and Gemini to agent_session_parse and compares title
 * and folder; the later tests cover id and folder checks, text extraction, title shortening,
 * message merging and the JSON output.
 */
#include <gtest/gtest.h>
#include <simdjson.h>

#include "insight/agent_sessions.h"

namespace quorvane::insight {
namespace {

// Ends each line with a newline, so a log cut in mid-line is made by appending more text to the
// result.
std::string lines(std::initializer_list<std::string_view> ls) {
    std::string out;
    for (auto l : ls) out.append(l).append("\n");
    return out;
}

// The time and path are fixed values that must come back unchanged in the entry.
std::optional<AgentSessionInfo> parse(AgentKind agent, const std::string& head,
                                      std::optional<std::string> hint = std::nullopt) {
    return agent_session_parse(agent, head, 1234, "/p/s.jsonl", std::move(hint));
}

// Session id, folder and first user message share one line, so a Claude parse can stop here; the
// summary cases put a line before or after it to show that.
constexpr std::string_view claude_head =
    R"({"type":"user","sessionId":"abc-123","cwd":"/work/a","message":{"role":"user","content":"fix the bug"}})";

struct Case {
    const char* name;
    AgentKind agent;
    std::string head;
    std::optional<std::string> hint;
    std::optional<std::string> title;  // nothing: no entry
    // When a title is expected, leaving this out means that the entry's folder must be null.
    // Without a title it is not compared.
    std::optional<std::string> cwd = std::nullopt;
};

// For Claude, a sidechain mark rejects the log just when it is a real JSON true; the string "true"
// is ignored. Meta lines, command tags, caveats, interruption notes and tool results are passed
// over in the search for a title, though a meta line can still supply the id and folder.
TEST(AgentSessionParse, EntriesByAgent) {
    const std::string filler = R"({"type":"progress"})";
    std::string no_cwd = lines({R"({"type":"user","sessionId":"abc-123","message":{"content":"hello"}})"});
    std::string title_on_121 = R"({"sessionId":"abc-123","cwd":"/w"})"
                               "\n";
    for (int i = 0; i < 119; ++i) title_on_121 += "\n";
    title_on_121 += R"({"type":"user","message":{"content":"late"}})"
                    "\n";
    // For Codex, a source naming a subagent or worker in upper or lower case rejects the log, as
    // does a source object with a subagent key, even a null one. For Gemini, a kind other than
    // main rejects it, and messages under $push win over those under $set. Its folder comes from
    // the hint, with outer spaces kept, but a blank hint gives null.
    const Case cases[] = {
        {"claude plain", AgentKind::Claude, lines({claude_head}), {}, "fix the bug", "/work/a"},
        {"claude sidechain first, good lines later", AgentKind::Claude, lines({R"({"isSidechain":true})", claude_head}), {}, {}},
        {"claude sidechain false or a string has no effect", AgentKind::Claude, lines({R"({"isSidechain":"true"})", R"({"isSidechain":false})", claude_head}), {}, "fix the bug", "/work/a"},
        {"claude summary before the stop wins", AgentKind::Claude, lines({R"({"type":"summary","summary":"Fixing  the\nparser"})", claude_head}), {}, "Fixing the parser", "/work/a"},
        {"claude summary after the stop is never seen", AgentKind::Claude, lines({claude_head, R"({"type":"summary","summary":"late"})"}), {}, "fix the bug", "/work/a"},
        {"claude blank summary ignored", AgentKind::Claude, lines({R"({"type":"summary","summary":"  "})", claude_head}), {}, "fix the bug", "/work/a"},
        {"claude noise and meta passed over", AgentKind::Claude, lines({R"({"type":"user","sessionId":"abc-123","cwd":"/w","isMeta":true,"message":{"content":"meta"}})", R"({"type":"user","message":{"content":"  <command-name>"}})", R"({"type":"user","message":{"content":"Caveat: x"}})", R"({"type":"user","message":{"content":"[Request interrupted by user]"}})", R"({"type":"user","message":{"content":[{"type":"tool_result","text":"r"}]}})", R"({"type":"user","message":{"content":"real"}})"}), {}, "real", "/w"},
        {"claude without cwd gives null cwd", AgentKind::Claude, no_cwd, {}, "hello", std::nullopt},
        {"claude title first on line 121", AgentKind::Claude, title_on_121, {}, {}},
        {"claude cut last line", AgentKind::Claude, lines({claude_head}) + R"({"type":"user","mess)", {}, "fix the bug", "/work/a"},
        {"claude without session id", AgentKind::Claude, lines({R"({"type":"user","message":{"content":"x"}})"}), {}, {}},
        {"codex plain", AgentKind::Codex, lines({R"({"type":"session_meta","payload":{"id":"rollout-1","cwd":"/c","source":"cli"}})", R"({"type":"event_msg","payload":{"type":"user_message","message":"<env>"}})", R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"do it"}]}})"}), {}, "do it", "/c"},
        {"codex subagent source in any case", AgentKind::Codex, lines({R"({"type":"session_meta","payload":{"id":"rollout-1","source":"SubAgent_Review"}})", R"({"type":"event_msg","payload":{"type":"user_message","message":"x"}})"}), {}, {}},
        {"codex worker source", AgentKind::Codex, lines({R"({"type":"session_meta","payload":{"id":"rollout-1","source":"exec-Worker"}})", R"({"type":"event_msg","payload":{"type":"user_message","message":"x"}})"}), {}, {}},
        {"codex source object with subagent", AgentKind::Codex, lines({R"({"type":"session_meta","payload":{"id":"rollout-1","source":{"subagent":null}}})", R"({"type":"event_msg","payload":{"type":"user_message","message":"x"}})"}), {}, {}},
        {"codex no user message", AgentKind::Codex, lines({R"({"type":"session_meta","payload":{"id":"rollout-1","cwd":"/c"}})"}), {}, {}},
        {"codex cwd from turn context, none at all is null", AgentKind::Codex, lines({R"({"type":"session_meta","payload":{"id":"rollout-1"}})", R"({"type":"event_msg","payload":{"type":"user_message","message":"go"}})"}), {}, "go", std::nullopt},
        {"codex line without payload skipped", AgentKind::Codex, lines({R"({"type":"session_meta","id":"x"})", R"({"type":"session_meta","payload":{"id":"rollout-1"}})", R"({"type":"turn_context","payload":{"cwd":"/t"}})", R"({"type":"event_msg","payload":{"type":"user_message","message":["bad"]}})", R"({"type":"event_msg","payload":{"type":"user_message","message":[{"text":"arr"}]}})"}), {}, "arr", "/t"},
        {"gemini main session", AgentKind::Gemini,
         lines({R"({"sessionId":"gem-0001","kind":"main","type":"user","content":"not this"})",
                R"({"type":"user","content":"question"})"}),
         "  /g/proj ", "question", "  /g/proj "},
        {"gemini without kind", AgentKind::Gemini, lines({R"({"sessionId":"gem-0001"})", R"({"type":"user","content":[{"text":"q"}]})"}), {}, "q", std::nullopt},
        {"gemini other kind", AgentKind::Gemini, lines({R"({"sessionId":"gem-0001","kind":"subagent"})", R"({"type":"user","content":"q"})"}), {}, {}},
        {"gemini $push over $set", AgentKind::Gemini, lines({R"({"sessionId":"gem-0001"})", R"({"$set":{"messages":[{"type":"user","content":"set"}]},"$push":{"messages":[{"type":"gemini","content":"a"},{"type":"user","content":"push"}]}})"}), {}, "push", std::nullopt},
        {"gemini blank hint", AgentKind::Gemini,
         lines({R"({"sessionId":"gem-0001"})", R"({"type":"user","content":"q"})"}), " \t", "q", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = parse(c.agent, c.head, c.hint);
        // This must stop the test on a mismatch, because the lines below read both the entry and
        // the expected title.
        ASSERT_EQ(info.has_value(), c.title.has_value());
        if (!info) continue;
        EXPECT_EQ(info->title, *c.title);
        EXPECT_EQ(info->cwd, c.cwd);
        EXPECT_EQ(info->mtime_ms, 1234u);
        EXPECT_EQ(info->path, "/p/s.jsonl");
    }
}

// A bad id rejects the whole session, while a bad folder is just left out of the entry.
TEST(AgentSessionParse, SessionIdAndCwdChecks) {
    auto with = [](std::string id, std::string cwd) {
        // Building the line through Json escapes quotes and characters such as tab, so the parser
        // receives valid JSON and the check under test decides.
        Json line = {{"type", "user"}, {"sessionId", id}, {"cwd", cwd}, {"message", {{"content", "t"}}}};
        return parse(AgentKind::Claude, line.dump() + "\n");
    };
    struct IdCase {
        std::string id;
        bool kept;
    };
    // Ids have 6 to 128 characters and start with a letter or digit. Dot, underscore and hyphen
    // are allowed after that; a slash or an accented letter is not.
    const IdCase ids[] = {{"abcde", false}, {"abcdef", true}, {std::string(128, 'a'), true}, {std::string(129, 'a'), false}, {"-abcdef", false}, {".abcdef", false}, {"_abcdef", false}, {"ab/cdef", false}, {"abcdéf", false}, {"a.b_c-9", true}};
    for (const auto& c : ids) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(with(c.id, "/w").has_value(), c.kept);
    }
    // Tab, escape, U+0085 and delete are all control characters, the third one encoded in two
    // bytes.
    for (std::string cwd : {"/w\tx", "/w\x1b[0m", "/w\u0085x", "/w\x7f"}) {
        SCOPED_TRACE(cwd);
        auto info = with("abcdef", cwd);
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->cwd);
    }
    // Letters outside ASCII and spaces are fine in a folder.
    auto kept = with("abcdef", "/wé ü");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->cwd, "/wé ü");
}

TEST(AgentSessionParse, ContentText) {
    struct TextCase {
        const char* json;
        std::optional<std::string> text;
    };
    // The first usable array item wins. Bare strings in the array are skipped, so "s" gives way to
    // "second". An item with no type, or one that is not a string, is accepted, but an image is
    // not, and the text itself must be a string. A single object or a number gives nothing.
    const TextCase cases[] = {
        {R"("whole")", "whole"},
        {R"(["s",{"type":"text","text":"second"},{"type":"text","text":"third"}])", "second"},
        {R"([{"text":"no type"}])", "no type"},
        {R"([{"type":5,"text":"odd type"}])", "odd type"},
        {R"([{"type":"image","text":"img"},{"type":"output_text","text":"out"}])", "out"},
        {R"([{"type":"image","text":"img"}])", std::nullopt},
        {R"([{"type":"text","text":5}])", std::nullopt},
        {R"({"text":"object"})", std::nullopt},
        {"42", std::nullopt},
    };
    simdjson::dom::parser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // simdjson reads past the end of its input, so the text needs its padded copy.
        simdjson::padded_string json(std::string_view(c.json));
        auto got = content_text(parser.parse(json).value());
        // The result is copied into a string before comparing, since parsed values are valid just
        // until the parser's next use.
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.text);
    }
}

TEST(AgentSessionParse, CleanTitle) {
    const std::string ninety_nine(99, 'x');
    const std::string hundred(100, 'x');
    const std::string ellipsis = "\u2026";
    struct TitleCase {
        std::string in, out;
    };
    // Runs of whitespace become one space and the ends are trimmed before counting. The mark
    // appears once 100 characters are reached: 99 stay as they are, 100 get it. In the row with
    // "tail", the single space is the 100th character. Leading spaces do not count, so 100 of them
    // before one letter leave that letter alone. The escape character is not whitespace and stays.
    const TitleCase cases[] = {
        {"  a \n\t b  c ", "a b c"},
        {ninety_nine, ninety_nine},
        {hundred, hundred + ellipsis},
        {std::string(150, 'y'), std::string(100, 'y') + ellipsis},
        {std::string(99, 'z') + "   tail", std::string(99, 'z') + " " + ellipsis},
        {"a\x1b"
         "b",
         "a\x1b"
         "b"},
        {std::string(100, ' ') + "é", "é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(clean_title(c.in), c.out);
    }
    // Counted in characters, not bytes.
    std::string wide;
    // This letter takes two bytes in UTF-8, so a limit of 100 bytes would keep 50 of them instead
    // of 100.
    for (int i = 0; i < 120; ++i) wide += "é";
    std::string want;
    for (int i = 0; i < 100; ++i) want += "é";
    EXPECT_EQ(clean_title(wide), want + ellipsis);
}

// Neighbouring messages of one role are joined with a blank line between them. Dropped user
// messages leave no trace, so "three" still joins the assistant text before them. The filter for
// tags applies to the user role: "<two>" from the assistant is kept.
TEST(AgentSessionParse, PushSessionMessage) {
    std::vector<SessionMessage> log;
    push_session_message(log, "assistant", " one ");
    push_session_message(log, "assistant", "<two>");
    push_session_message(log, "user", "<command>");
    push_session_message(log, "user", " \n ");
    push_session_message(log, "assistant", "three");
    push_session_message(log, "user", "Caveat: no");
    push_session_message(log, "user", "hi");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].role, "assistant");
    EXPECT_EQ(log[0].text, "one\n\n<two>\n\nthree");
    EXPECT_EQ(log[1].role, "user");
    EXPECT_EQ(log[1].text, "hi");
}

TEST(AgentSessionParse, WrittenAsCompactJson) {
    // The first time is the largest unsigned 64-bit value, which would be changed by a signed
    // integer or a double on the way. The second entry has no folder and must show null rather
    // than lose the key.
    std::vector<AgentSessionInfo> list = {{"abcdef", "claude", "t \"q\"", "/w", 18446744073709551615u, "/p"},
                                          {"ghijkl", "codex", "u", std::nullopt, 0, "/q"}};
    EXPECT_EQ(write_agent_session(list).dump(),
              R"([{"sessionId":"abcdef","agent":"claude","title":"t \"q\"","cwd":"/w","mtimeMs":18446744073709551615,"path":"/p"},)"
              R"({"sessionId":"ghijkl","agent":"codex","title":"u","cwd":null,"mtimeMs":0,"path":"/q"}])");
    // An empty list is written as an array, not as null.
    EXPECT_EQ(write_agent_session({}).dump(), "[]");
}

}  // namespace
}  // namespace quorvane::insight
