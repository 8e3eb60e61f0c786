#include "secrets/connect_secret.h"

#include "secrets/secrets.h"

namespace quorvane::secrets {

std::expected<std::optional<std::string>, std::string> secret_for_connect(std::string_view server_id) {
    auto secret = secret_get(server_id);
    // A desktop without any Secret Service is common on Linux: a server whose key needs no
    // passphrase must still connect there.
    if (!secret && secret.error().find("Couldn't access platform secure storage") != std::string::npos) {
        return std::nullopt;
    }
    return secret;
}

}  // namespace quorvane::secrets
