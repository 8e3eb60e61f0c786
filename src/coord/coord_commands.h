#pragma once
// The page's commands that set and read the coordination registry.
#include <expected>
#include <string>

#include "command/call.h"
#include "coord/coord_state.h"

namespace quorvane::coord {

// The `servers` argument: an array of {name, kind, cwd} objects, each member a string.
std::expected<std::vector<ServerMeta>, std::string> read_server_meta_list(const Json& value);

struct CoordSetEnabledArgs {
    bool enabled;
    static constexpr auto fields() {
        return std::tuple{command::arg("enabled", &CoordSetEnabledArgs::enabled)};
    }
};

struct CoordSetApproveArgs {
    bool required;
    static constexpr auto fields() {
        return std::tuple{command::arg("required", &CoordSetApproveArgs::required)};
    }
};

struct CoordSetServersArgs {
    std::vector<ServerMeta> servers;
    static constexpr auto fields() {
        return std::tuple{
            command::record_arg("servers", &CoordSetServersArgs::servers, read_server_meta_list, "ServerMeta[]")};
    }
};

struct CoordForgetArgs {
    std::string session_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &CoordForgetArgs::session_id)};
    }
};

struct CoordApprovedArgs {
    std::string req_id;
    std::string decision;
    static constexpr auto fields() {
        return std::tuple{command::arg("reqId", &CoordApprovedArgs::req_id),
                          command::arg("decision", &CoordApprovedArgs::decision)};
    }
};

command::Result coord_is_enabled(CoordState& state, const command::Call& call);
command::Result coord_set_enabled(CoordState& state, const command::CallWith<CoordSetEnabledArgs>& call);                          // `enabled`
command::Result coord_set_approve(CoordState& state, const command::CallWith<CoordSetApproveArgs>& call);                          // `required`
boost::asio::awaitable<command::Result> coord_set_servers(CoordState& state, const command::CallWith<CoordSetServersArgs>& call);  // `servers`
boost::asio::awaitable<command::Result> coord_reset(CoordState& state, const command::Call& call);
boost::asio::awaitable<command::Result> coord_forget(CoordState& state, const command::CallWith<CoordForgetArgs>& call);      // `sessionId`
boost::asio::awaitable<command::Result> coord_approved(CoordState& state, const command::CallWith<CoordApprovedArgs>& call);  // `reqId`, `decision`

}  // namespace quorvane::coord
