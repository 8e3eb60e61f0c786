#pragma once
// The shells a user may pick as the default local shell: the system's list of login shells.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command/call.h"

namespace quorvane::local {

// The entries of a shells list (one absolute path a line, "#" starts a comment) that `usable`
// accepts, in file order, each once. Lines that are not absolute paths are skipped.
std::vector<std::string> shell_choices(std::string_view list_text,
                                       const std::function<bool(const std::string&)>& usable);

// `local_shells` {} → the executable shells of /etc/shells; an unreadable list gives none.
command::Result local_shells(const command::Call& call);

}  // namespace quorvane::local
