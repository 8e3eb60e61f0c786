#pragma once
// One entry of the agent session list made from the head of a session file, and the text rules
// that the list and the message log share. Pure: no file, lock or network.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace simdjson::dom {
class element;
}

namespace quorvane::insight {

// Which agent wrote a file, chosen by the store it was found in.
enum class AgentKind { Claude,
                       Codex,
                       Gemini };

struct AgentSessionInfo {
    std::string session_id;          // 6 to 128 of [A-Za-z0-9._-], starting with a letter or digit
    std::string agent;               // "claude", "codex" or "gemini"
    std::string title;               // never empty; at most 100 characters and an ellipsis
    std::optional<std::string> cwd;  // holds no control character
    std::uint64_t mtime_ms = 0;
    std::string path;
};

struct SessionMessage {
    std::string role;  // "user" or "assistant"
    std::string text;
};

// The entry for one file, from its first 120 lines; nothing when the file is left out of the list
// (a side-chain or sub-agent session, no usable id, no title). The page puts `session_id` and `cwd`
// on a resume command line, so both are checked here. `cwd_hint` is the project folder of a Gemini
// file.
std::optional<AgentSessionInfo> agent_session_parse(AgentKind agent, std::string_view head, std::uint64_t mtime_ms,
                                                    std::string path, std::optional<std::string> cwd_hint);

// The text of a message's content: a string whole, or the "text" of the first text item of an array.
std::optional<std::string_view> content_text(simdjson::dom::element content);

// The user texts that are no title and no log message: empty, markup, caveats, interruptions.
bool is_noise_text(std::string_view text);

// White space trimmed and its runs made one space, cut at 100 characters with an ellipsis.
std::string clean_title(std::string_view text);

// Adds one text: trimmed, dropped when empty or a user's noise, merged into the last message when
// the role repeats.
void push_session_message(std::vector<SessionMessage>& log, std::string_view role, std::string text);

// [{"sessionId":…,"agent":…,"title":…,"cwd":…|null,"mtimeMs":…,"path":…},…]
Json write_agent_session(const std::vector<AgentSessionInfo>& sessions);

}  // namespace quorvane::insight
