#pragma once
#include "app/call.h"

namespace quorvane::keys {

// forget_host_key {host, port}: drops every trusted key of that host and port.
app::Result forget_host_key(const app::Call& call);

// trust_host_key {host, port, detail}: trusts the "algorithm fingerprint" detail of a
// HOST_KEY_UNKNOWN error for that host and port.
app::Result trust_host_key(const app::Call& call);

}  // namespace quorvane::keys
