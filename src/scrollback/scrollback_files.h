#pragma once
// Scrollback snapshot files: per snapshot id, <id>.bin holds the pane's serialized terminal buffer
// exactly as the page sent it, and <id>.pos, for panes held by the daemon, one line
// "<session> <position>[ <owner>]". Every function works in the given scrollback folder and blocks on
// file work: tasks run them on the blocking pool.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::scrollback {

inline constexpr std::size_t SCROLLBACK_MAX_BYTES = 5'242'880;
// Loading answers at most this much of a snapshot's end.
inline constexpr std::size_t SCROLLBACK_LOAD_BYTES = 524'288;

struct PosRecord {
    std::string session;
    std::uint64_t position;
    std::optional<std::string> owner;
};

// <folder>/<id>.<extension>. An id is 1 to 64 of A–Z, a–z, 0–9, "_" and "-", so it can only name a
// file inside the folder; anything else is "bad scrollback id".
std::expected<std::filesystem::path, std::string> scrollback_path(const std::filesystem::path& folder,
                                                                  std::string_view id, std::string_view extension);

// Refuses a session or owner that would not read back the same from its .pos line (an empty session,
// a blank in either, white space where the line is trimmed): "bad scrollback session",
// "bad scrollback owner".
std::expected<void, std::string> check_pos_values(std::string_view session, const std::optional<std::string>& owner);

// Writes the snapshot through a temporary file renamed over the old one, so a failed save leaves the
// previous snapshot whole. Errors: "bad scrollback id", "scrollback too large", the system's text.
std::expected<void, std::string> write_scrollback_bin(const std::filesystem::path& folder, std::string_view id,
                                                      std::string_view bytes);

// Overwrites <id>.pos; an empty owner counts as none.
std::expected<void, std::string> write_scrollback_pos(const std::filesystem::path& folder, std::string_view id,
                                                      std::string_view session, std::uint64_t position,
                                                      const std::optional<std::string>& owner);

// The .pos text; nothing for a bad id, a missing or unreadable file, or text that is not UTF-8.
std::optional<std::string> read_pos_file(const std::filesystem::path& folder, std::string_view id);

std::optional<PosRecord> parse_pos_record(std::string_view text);

// The snapshot's last SCROLLBACK_LOAD_BYTES bytes, starting at a character boundary; nothing when the
// file cannot be opened. Errors: "bad scrollback id", the system's text for a failing read.
std::expected<std::optional<std::string>, std::string> load_scrollback_tail(const std::filesystem::path& folder,
                                                                            std::string_view id);

// The recorded position when the .pos names exactly this session.
std::optional<std::uint64_t> pos_position_for_session(const std::filesystem::path& folder, std::string_view id,
                                                      std::string_view session);

// The recorded session when the .pos names exactly this owner.
std::optional<std::string> pos_session_for_owner(const std::filesystem::path& folder, std::string_view id,
                                                 std::string_view owner);

// Removes every file of the folder except <id>.bin and <id>.pos of the ids in `keep` (not validated)
// and the temporary files of saves that may still be under way (younger than a minute). Failures are
// ignored.
void gc_scrollback_files(const std::filesystem::path& folder, const std::vector<std::string>& keep);

// Removes <id>.bin and <id>.pos; failures, a bad id included, are ignored.
void delete_scrollback_files(const std::filesystem::path& folder, std::string_view id);

}  // namespace quorvane::scrollback
