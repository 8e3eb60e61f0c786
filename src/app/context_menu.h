#pragma once
// "Open in Quorvane" on folders in the desktop's file managers: a desktop entry for folders, a Nemo
// action for the background of an open folder, and a KDE service menu.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "command/call.h"

namespace quorvane::app {

struct ContextMenuFile {
    std::filesystem::path path;
    std::string contents;
};

// The three files for an executable at `exe`, under the data home `data_home`, in their fixed order.
std::vector<ContextMenuFile> context_menu_files(const std::filesystem::path& data_home, const std::string& exe);

struct SetContextMenuArgs {
    bool enabled;
    static constexpr auto fields() {
        return std::tuple{command::arg("enabled", &SetContextMenuArgs::enabled)};
    }
};

command::Result set_context_menu(const command::CallWith<SetContextMenuArgs>& call);
command::Result context_menu_installed(const command::Call&);

}  // namespace quorvane::app
