#include "ssh/server_params.h"

namespace quorvane::ssh {

ConnectParams connect_params_for(config::ServerLogin login) {
    ConnectParams p;
    p.host = std::move(login.host);
    p.port = login.port;
    p.user = std::move(login.user);
    p.auth = std::move(login.auth);
    p.server_id = std::move(login.server_id);
    p.password = std::move(login.password);
    p.key_path = std::move(login.key_path);
    p.passphrase = std::move(login.passphrase);
    p.jump_server_id = std::move(login.jump_server_id);
    return p;
}

}  // namespace quorvane::ssh
