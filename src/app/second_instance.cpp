#include "app/second_instance.h"

#include <filesystem>

#include "app/command_line.h"

namespace quorvane::app {

void handle_second_instance(command::AppContext& app, const std::vector<std::string>& launch_args,
                            const std::string& launch_cwd) {
    if (auto raw = find_cwd_arg(launch_args)) {
        std::string folder = normalize_cwd_arg(*raw);
        // The running instance has a working folder of its own, so "." from the launch would otherwise
        // open the wrong place.
        if (!folder.empty() && !launch_cwd.empty() && std::filesystem::path(folder).is_relative()) {
            folder = (std::filesystem::path(launch_cwd) / folder).lexically_normal().string();
            if (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
        }
        app.events.emit("main", "open-cwd", Json(folder));
    }
    app.windows.request("main", "unminimize");
    app.windows.request("main", "focus");
}

}  // namespace quorvane::app
