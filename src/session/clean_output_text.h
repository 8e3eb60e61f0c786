#pragma once
// Turns raw terminal output into readable text for session logs and for agents reading a pane:
// escape sequences and control characters go, cursor moves forward along a line become spaces.
#include <string>
#include <string_view>

namespace quorvane::session {

// At most this many spaces stand for one cursor movement.
inline constexpr std::size_t max_cursor_spaces = 4096;

// Appends the cleaned form of `chunk` to `out` in one forward pass. Each chunk is cleaned on its own:
// the column starts at 0 and a sequence cut at the chunk's end is dropped, not carried over.
void clean_output_text(std::string_view chunk, std::string& out);

}  // namespace quorvane::session
