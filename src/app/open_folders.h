#pragma once
// Opening servers.toml, its folder or the session-log folder with the desktop's own tools.
#include "command/call.h"

namespace quorvane::app {

struct OpenConfigArgs {
    bool reveal;
    static constexpr auto fields() {
        return std::tuple{command::arg("reveal", &OpenConfigArgs::reveal)};
    }
};

command::Result open_config(const command::CallWith<OpenConfigArgs>& call);
command::Result open_logs_dir(const command::Call&);

}  // namespace quorvane::app
