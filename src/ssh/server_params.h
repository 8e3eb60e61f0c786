#pragma once
#include "config/find_server.h"
#include "ssh/connect_params.h"

namespace quorvane::ssh {

// The parameters of a connection to a saved server that opens no terminal.
ConnectParams connect_params_for(config::ServerLogin login);

}  // namespace quorvane::ssh
