#pragma once
#include "command/call.h"

namespace quorvane::keys {

struct ForgetHostKeyArgs {
    std::string host;
    std::uint16_t port;
    static constexpr auto fields() {
        return std::tuple{command::arg("host", &ForgetHostKeyArgs::host),
                          command::arg("port", &ForgetHostKeyArgs::port)};
    }
};

struct TrustHostKeyArgs {
    std::string host;
    std::uint16_t port;
    std::string detail;
    static constexpr auto fields() {
        return std::tuple{command::arg("host", &TrustHostKeyArgs::host),
                          command::arg("port", &TrustHostKeyArgs::port),
                          command::arg("detail", &TrustHostKeyArgs::detail)};
    }
};

// forget_host_key {host, port}: drops every trusted key of that host and port.
command::Result forget_host_key(const command::CallWith<ForgetHostKeyArgs>& call);

// trust_host_key {host, port, detail}: trusts the "algorithm fingerprint" detail of a
// HOST_KEY_UNKNOWN error for that host and port.
command::Result trust_host_key(const command::CallWith<TrustHostKeyArgs>& call);

}  // namespace quorvane::keys
