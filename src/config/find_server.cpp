/*
 * Turns a saved server's id into login data: the store is loaded, the first record with that id is
 * found, its fields fill the login, and a secret is fetched if the auth method uses one. Each
 * failing step returns its error text at once, so a caller never gets a half-filled login.
 */
#include "config/find_server.h"

#include <algorithm>

#include "config/store.h"
#include "secrets/connect_secret.h"

namespace quorvane::config {

std::expected<ServerLogin, std::string> find_server(std::string_view id) {
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    auto it = std::find_if(config->servers.begin(), config->servers.end(), [&](const Server& s) { return s.id == id; });
    if (it == config->servers.end()) return std::unexpected(std::string("server not found"));
    Server& server = *it;

    // The loaded config belongs to this call, so most strings can be moved out. The id and auth
    // are copied because the code below still reads them from the record.
    ServerLogin login{.host = std::move(server.host),
                      .port = server.port,
                      .user = std::move(server.user),
                      .auth = server.auth,
                      .key_path = std::move(server.keyRef),
                      .server_id = server.id,
                      .jump_server_id = std::move(server.jump)};
    // Any other method ("agent") has no secret, so the store is not asked.
    std::optional<std::string>* secret_field = server.auth == "password" ? &login.password
                                               : server.auth == "key"    ? &login.passphrase
                                                                         : nullptr;
    if (secret_field) {
        auto secret = secrets::secret_for_connect(server.id);
        if (!secret) return std::unexpected(secret.error());
        *secret_field = std::move(*secret);
    }
    return login;
}

}  // namespace quorvane::config
