#pragma once
// Session logs: a session's output recorded as cleaned text (clean_output_text.h) in the folder logs
// of the data folder, one file per start of logging. The process-wide table of open logs is consulted
// by the output path for every chunk.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::session {

// The first bytes each start of logging writes: a line feed, the banner, a line feed.
inline constexpr std::string_view LOG_HEADER = "\n===== Quorvane log started =====\n";

// Starts logging the session into logs/<local time %Y%m%d-%H%M%S>[-<cleaned title>].log under
// `data_folder`, appending when that file exists, and answers its path; stops it (answer: nothing)
// when it was on. Error: "open log <path>: <system error>", with logging left off.
std::expected<std::optional<std::string>, std::string> toggle_session_log(std::string_view session_id,
                                                                          std::string_view title,
                                                                          const std::filesystem::path& data_folder);

// Whether logging is on for the session.
bool session_log_is_active(std::string_view session_id);

// Stops logging the session: its buffered text is written out, and the file closes once no output
// push still writes to it. Nothing happens when logging is off.
void session_log_stop(std::string_view session_id);

// Appends cleaned output to the session's log when logging is on. Write failures are ignored:
// a log never affects its session.
void session_log_append(std::string_view session_id, std::string_view chunk);

// The title as a file name part: every character that is not a letter or digit of any script (nor
// "_") becomes "-", and the hyphens at both ends are removed.
std::string sanitize_log_title(std::string_view title);

}  // namespace quorvane::session
