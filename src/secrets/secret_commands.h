/*
 * Declares the page-facing handlers for setting, copying and checking a server's secret, with the
 * argument structs they take. Each struct's fields() pairs the name used in the call, such as
 * "serverId", with the member holding it. The handlers return a plain Result, not an awaitable, so
 * each finishes within its call.
 */
#pragma once
// The page's commands for per-server secrets.
#include "command/call.h"

namespace quorvane::secrets {

struct SetSecretArgs {
    std::string server_id;
    std::string secret;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &SetSecretArgs::server_id),
                          command::arg("secret", &SetSecretArgs::secret)};
    }
};

struct CopySecretArgs {
    std::string from_id;
    std::string to_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("fromId", &CopySecretArgs::from_id),
                          command::arg("toId", &CopySecretArgs::to_id)};
    }
};

struct HasSecretArgs {
    std::string server_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &HasSecretArgs::server_id)};
    }
};

command::Result set_secret(const command::CallWith<SetSecretArgs>& call);
command::Result copy_secret(const command::CallWith<CopySecretArgs>& call);
command::Result has_secret(const command::CallWith<HasSecretArgs>& call);

}  // namespace quorvane::secrets
