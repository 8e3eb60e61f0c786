#pragma once
#include <string_view>

namespace quorvane {

// The window label of an event that every open window's page gets, for events that any window
// may be waiting for (the pages pick theirs out by an id in the payload).
inline constexpr std::string_view every_window = "*";

}  // namespace quorvane
