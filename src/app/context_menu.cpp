/*
 * Adds or removes the folder entries of the desktop's file managers by writing or deleting three
 * small files under the user's data folder. context_menu_files builds paths and contents without
 * touching the disk, and both commands walk its list, so the files written, removed and checked
 * stay the same set. Enabling resolves the data folder, then the program, then writes file by
 * file. Nothing is cached between calls: the files on disk are the whole state.
 */
#include "app/context_menu.h"

#include <cstdlib>
#include <fstream>

#include "command/identity.h"
#include "util/atomic_file.h"
#include "util/desktop_entry.h"
#include "util/home_folder.h"
#include "util/lasting_program.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::app {
namespace {

constexpr std::string_view label = "Open in Quorvane";

// A relative or empty XDG_DATA_HOME is ignored, as the XDG rules ask, and ~/.local/share is used
// instead.
std::expected<std::filesystem::path, std::string> data_home() {
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return std::filesystem::path(d);
    auto home = util::home_folder();
    if (!home) return std::unexpected(std::string("no home dir"));
    return std::filesystem::path(*home) / ".local" / "share";
}

// The program the entries start: this one, or an installed copy when this one runs from its build.
std::expected<std::string, std::string> program_to_start() {
    std::error_code ec;
    // The kernel's link names the running binary whatever the working directory or argv[0] says.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("current_exe: " + util::os_error_text(ec.value()));
    return util::utf8_lossy(util::lasting_program(exe.filename().string(), exe).value_or(exe).string());
}

}  // namespace

std::vector<ContextMenuFile> context_menu_files(const std::filesystem::path& data_home, const std::string& exe) {
    // The program is quoted by itself; the arguments are appended outside the quotes, because a
    // field code such as %f is not to stand inside a quoted argument.
    const std::string exec = util::desktop_exec_quote(exe);
    // The icon theme's name for the application's icon, which the install puts in place.
    const std::string icon(command::app_identifier);
    return {
        {data_home / "applications" / "quorvane-open-folder.desktop",
         "[Desktop Entry]\nType=Application\nName=" + std::string(label) + "\nIcon=" + icon + "\nExec=" + exec +
             " --cwd %f\nMimeType=inode/directory;\nNoDisplay=true\nTerminal=false\n"},
        {data_home / "nemo" / "actions" / "quorvane-open-folder.nemo_action",
         "[Nemo Action]\nName=" + std::string(label) + "\nIcon-Name=" + icon + "\nExec=" + exec +
             " --cwd %P\nSelection=None\nExtensions=any;\n"},
        {data_home / "kio" / "servicemenus" / "quorvane-open-folder.desktop",
         "[Desktop Entry]\nType=Service\nMimeType=inode/directory;\nActions=openInQuorvane;\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n[Desktop Action openInQuorvane]\nName=" +
             std::string(label) + "\nIcon=" + icon + "\nExec=" + exec + " --cwd %f\n"},
    };
}

command::Result set_context_menu(const command::CallWith<SetContextMenuArgs>& call) {
    auto home = data_home();
    if (!home) return std::unexpected(home.error());
    if (!call.args.enabled) {
        // Removal needs the paths alone, so an empty program will do. A file already gone is no
        // error.
        for (const auto& file : context_menu_files(*home, "")) {
            std::error_code ignored;
            std::filesystem::remove(file.path, ignored);
        }
        return Json(nullptr);
    }
    auto exe = program_to_start();
    if (!exe) return std::unexpected(exe.error());
    // The first failure ends the loop and leaves the files before it in place; a later call writes
    // all three again.
    for (const auto& file : context_menu_files(*home, *exe)) {
        std::error_code ec;
        std::filesystem::create_directories(file.path.parent_path(), ec);
        if (ec) return std::unexpected("create " + file.path.parent_path().string() + ": " + util::os_error_text(ec.value()));
        auto written = util::write_file_atomically(file.path, file.contents, 0644);
        if (!written) return std::unexpected("write " + file.path.string() + ": " + written.error().text);
    }
    return Json(nullptr);
}

// Checks that the files exist, not what they hold. One missing file, or no data folder, answers
// false rather than an error.
command::Result context_menu_installed(const command::Call&) {
    auto home = data_home();
    if (!home) return Json(false);
    for (const auto& file : context_menu_files(*home, "")) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file.path, ec)) return Json(false);
    }
    return Json(true);
}

}  // namespace quorvane::app
