#include "secrets/secret_commands.h"

#include "secrets/connect_secret.h"
#include "secrets/secrets.h"

namespace quorvane::secrets {

command::Result set_secret(const command::CallWith<SetSecretArgs>& call) {
    auto stored = secret_set(call.args.server_id, call.args.secret);
    if (!stored) return std::unexpected(stored.error());
    return Json(nullptr);
}

command::Result copy_secret(const command::CallWith<CopySecretArgs>& call) {
    auto secret = secret_get(call.args.from_id);
    if (!secret) return std::unexpected(secret.error());
    // Nothing to copy leaves whatever the destination already holds.
    if (!*secret) return Json(nullptr);
    auto stored = secret_set(call.args.to_id, **secret);
    if (!stored) return std::unexpected(stored.error());
    return Json(nullptr);
}

command::Result has_secret(const command::CallWith<HasSecretArgs>& call) {
    // Asked before connecting: without any store there is nothing stored, as for the connection.
    auto secret = secret_for_connect(call.args.server_id);
    if (!secret) return std::unexpected(secret.error());
    return Json(secret->has_value());
}

}  // namespace quorvane::secrets
