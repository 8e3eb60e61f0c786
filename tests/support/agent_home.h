#pragma once
// A fake profile folder with the agents' files, written from the formats the agents are known to
// use: Claude project logs, Codex session logs with token counts and rate-limit snapshots, Gemini
// session files with their project roots, and the Claude credentials. Times in the lines are filled
// in, and every file's modification time is set.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace quorvane::test {

using WallTime = std::chrono::system_clock::time_point;

// "2025-01-31T12:00:00.123Z"
std::string rfc3339_utc(WallTime t);

struct ClaudeLine {
    WallTime timestamp;
    std::string id;          // message id; empty leaves it out
    std::string request_id;  // empty leaves it out
    std::string model;       // empty leaves it out
    std::string cwd;         // empty leaves it out
    std::uint64_t input = 0, output = 0, cache_creation = 0, cache_read = 0;
    bool top_level = false;  // usage, id and model on the line itself, with no "message"
    std::string text;        // the message's content text
};
std::string claude_line(const ClaudeLine& line);

struct CodexTokens {
    WallTime timestamp;
    std::uint64_t input = 0, cached = 0, output = 0, reasoning = 0;
};
std::string codex_token_line(const CodexTokens& tokens);
// An event line whose payload holds `rate_limits` as given.
std::string codex_rate_limit_line(WallTime timestamp, const Json& rate_limits);

class AgentHome {
public:
    explicit AgentHome(std::filesystem::path home);
    const std::filesystem::path& home() const { return home_; }

    // Files below the store folders; `relative` may hold sub-folders. Each line gets a line feed.
    std::filesystem::path claude_log(const std::string& relative, const std::vector<std::string>& lines,
                                     WallTime modified);
    std::filesystem::path codex_log(const std::string& relative, const std::vector<std::string>& lines,
                                    WallTime modified);
    // .gemini/tmp/<project>/chats/<name>, with .gemini/tmp/<project>/.project_root holding `root`.
    std::filesystem::path gemini_session(const std::string& project, const std::string& name, const std::string& root,
                                         WallTime modified);
    void credentials(const Json& document);

    // Appends raw bytes (no line feed added) and sets the modification time.
    static void append(const std::filesystem::path& file, const std::string& bytes, WallTime modified);
    static void write(const std::filesystem::path& file, const std::string& bytes, WallTime modified);
    static void set_modified(const std::filesystem::path& file, WallTime modified);

private:
    std::filesystem::path home_;
};

// A home of several projects, files and agents, with the totals a usage report must give for
// `projects` at `now`: lines of the last 24 hours only, messages repeated across files counted once,
// each line in the first project that holds its folder, Codex tokens in the total alone.
struct GeneratedUsage {
    std::vector<std::string> projects;
    struct Totals {
        std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0, messages = 0;
        double cost_usd = 0;
    };
    Totals total;
    std::vector<Totals> by_project;
};
GeneratedUsage generate_usage_home(AgentHome& home, WallTime now);

// A large corpus of Claude logs for timing a scan: `files` logs of about `bytes_per_file` each,
// every line recent and counted. Returns the paths written.
std::vector<std::filesystem::path> generate_claude_corpus(AgentHome& home, WallTime now, std::size_t files,
                                                          std::size_t bytes_per_file);

}  // namespace quorvane::test
