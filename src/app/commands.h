#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "command/command.h"

namespace quorvane::coord {
class CoordState;
}
namespace quorvane::platform {
class DesktopShell;
}
namespace quorvane::session {
class SessionManager;
}

namespace quorvane::app {

struct BoundValues;

// The one table of every front-end command. A feature's rows are bound, as the table is built, to
// what that feature is given and nothing else: SFTP's to the SFTP windows' open connections, which
// the table owns, and to the desktop; the badge's and the shortcut's to the host's desktop shell;
// the sessions' and the shells' to the session registry, and coordination's to the panes'
// coordination state (with the registry, where they type into panes), which the table owns too.
// Each host builds one; the listing and the tests build their own, which share nothing with a host's.
class CommandTable {
public:
    // `desktop` is the host's, and outlives the table; null where there is none. `sessions` is the
    // registry the rows act on; without one the table makes its own.
    explicit CommandTable(platform::DesktopShell* desktop = nullptr, std::shared_ptr<session::SessionManager> sessions = nullptr);
    ~CommandTable();
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    const std::vector<command::Command>& rows() const { return rows_; }
    const command::Command* find(std::string_view name) const;
    // The host's desktop, which the shell's plugin commands are given too.
    platform::DesktopShell* desktop() const;
    // The sessions and the coordination state, which the setup hook's agent listener serves as well.
    const std::shared_ptr<session::SessionManager>& sessions() const;
    const std::shared_ptr<coord::CoordState>& coord() const;

private:
    std::unique_ptr<BoundValues> bound_;
    std::vector<command::Command> rows_;
};

}  // namespace quorvane::app
