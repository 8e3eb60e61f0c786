#include "daemon/autostart.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "util/atomic_file.h"
#include "util/desktop_entry.h"
#include "util/home_folder.h"
#include "util/utf8.h"

namespace quorvane::daemon {
namespace fs = std::filesystem;

std::optional<fs::path> autostart_entry_path() {
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else if (auto home = util::home_folder()) {
        config = fs::path(*home) / ".config";
    } else {
        return std::nullopt;
    }
    return config / "autostart" / "quorvane-daemon.desktop";
}

void daemon_autostart(bool enabled, const std::optional<fs::path>& exe) {
    auto entry = autostart_entry_path();
    if (!entry) return;
    struct stat st {};
    // A desktop entry is UTF-8 text: a path that is not cannot be written into it faithfully.
    const bool usable = enabled && exe && ::stat(exe->c_str(), &st) == 0 && util::is_valid_utf8(exe->native());
    std::error_code ec;
    if (!usable) {
        fs::remove(*entry, ec);
        return;
    }
    fs::create_directories(entry->parent_path(), ec);
    if (ec) return;
    const std::string text = "[Desktop Entry]\nType=Application\nName=Quorvane daemon\nExec=" +
                             util::desktop_exec_quote(exe->native()) +
                             " --autostart\nNoDisplay=true\nTerminal=false\n";
    (void)util::write_file_atomically(*entry, text, 0644);
}

}  // namespace quorvane::daemon
