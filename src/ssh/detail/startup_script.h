#pragma once
// What a new SSH shell is given to run first, written into it in one write.
#include <string>
#include <string_view>

#include "ssh/connect_params.h"

namespace quorvane::ssh::detail {

// The command trimmed, with the tmux preset's options added when `preset` is on and the command is
// "tmux" or "tmux " followed by more.
std::string apply_quor_preset(std::string_view command, bool preset);

// Exports of the usable environment entries, the `cd` into the folder, the prompt-mark snippet and
// the start-up command (tmux commands wrapped so that a host without tmux reports it); empty when
// none applies.
std::string startup_script(const ConnectParams& params);

}  // namespace quorvane::ssh::detail
