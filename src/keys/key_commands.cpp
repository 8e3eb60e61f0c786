/*
 * Hands key generation to run_blocking as a job and awaits it, giving the page either the key's
 * path and public text or the error text.
 */
#include "keys/key_commands.h"

#include "command/runtime.h"
#include "keys/ssh_keygen.h"

namespace quorvane::keys {

boost::asio::awaitable<command::Result> generate_ssh_key(const command::CallWith<GenerateSshKeyArgs>& call) {
    // The job owns copies of the arguments and moves them on, so it can deliver them only once.
    auto job = [name = call.args.name, comment = call.args.comment,
                passphrase = call.args.passphrase]() mutable -> command::Result {
        auto key = ssh_keygen_run(std::move(name), std::move(comment), std::move(passphrase));
        if (!key) return std::unexpected(key.error());
        return Json{{"privatePath", key->private_path}, {"publicKey", key->public_key}};
    };
    co_return co_await command::run_blocking(call.app.runtime, job);
}

}  // namespace quorvane::keys
