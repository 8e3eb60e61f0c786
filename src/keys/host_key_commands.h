#pragma once
#include "command/call.h"

namespace quorvane::keys {

// forget_host_key {host, port}: drops every trusted key of that host and port.
command::Result forget_host_key(const command::Call& call);

// trust_host_key {host, port, detail}: trusts the "algorithm fingerprint" detail of a
// HOST_KEY_UNKNOWN error for that host and port.
command::Result trust_host_key(const command::Call& call);

}  // namespace quorvane::keys
