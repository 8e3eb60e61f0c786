#include "secrets/secrets.h"

#include <libsecret/secret.h>

#include <memory>

#include "util/utf8.h"

namespace quorvane::secrets {
namespace {

constexpr std::string_view service = "Quorvane";
// The limits of the credential store the secrets were first kept in, kept so that a secret or id
// stored here can travel back there (an export bundle) unchanged.
constexpr std::size_t max_account_bytes = 513;
constexpr std::size_t max_secret_utf16_bytes = 2560;

// Items written by other tools under the same attributes are found too: the schema name is not
// part of the match.
const SecretSchema schema = {"org.quorvane.ServerSecret",
                             SECRET_SCHEMA_DONT_MATCH_NAME,
                             {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

struct ErrorFree {
    void operator()(GError* e) const noexcept { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* v) const noexcept { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// The store's own words for what went wrong; a bus or service that does not answer, a session bus
// that could not be started (on an X display without one, its start-up program is missing or
// fails), or a locked keyring, is a store that cannot be reached, anything else a failure inside it.
std::string store_text(const GError* error) {
    const std::string message = error && error->message ? error->message : "unknown error";
    const bool unreachable = error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                                       error->domain == G_SPAWN_ERROR || error->domain == G_SPAWN_EXIT_ERROR ||
                                       (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED));
    return (unreachable ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ") + message;
}

// The account is passed to the store as a C string: a NUL inside it would name another server's item.
std::expected<std::string, std::string> form_account(std::string_view server_id) {
    if (server_id.size() > max_account_bytes) {
        return std::unexpected("keyring: Attribute 'user' is longer than platform limit of " +
                               std::to_string(max_account_bytes) + " chars");
    }
    if (server_id.find('\0') != std::string_view::npos || !util::is_valid_utf8(server_id)) {
        return std::unexpected(std::string("keyring: Attribute user is invalid: not a text without NUL characters"));
    }
    return std::string(server_id);
}

std::size_t utf16_bytes(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // a four-byte sequence is a surrogate pair
    }
    return units * 2;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> secret_get(std::string_view server_id) {
    auto account = form_account(server_id);
    if (!account) return std::unexpected(account.error());
    GError* raw_error = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(&schema, nullptr, &raw_error, "service", service.data(),
                                                      "account", account->c_str(), nullptr));
    ErrorPtr error(raw_error);
    if (error) return std::unexpected("keyring get: " + store_text(error.get()));
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    if (!util::is_valid_utf8(secret)) return std::unexpected(std::string("keyring get: Data is not UTF-8 encoded"));
    return secret;
}

std::expected<void, std::string> secret_set(std::string_view server_id, std::string_view secret) {
    auto account = form_account(server_id);
    if (!account) return std::unexpected(account.error());
    // Checked before the store is asked, so a refused secret leaves the old one in place.
    if (utf16_bytes(secret) > max_secret_utf16_bytes) {
        return std::unexpected("keyring set: Attribute 'password encoded as UTF-16' is longer than platform limit of " +
                               std::to_string(max_secret_utf16_bytes) + " chars");
    }
    const std::string label = *account + "." + std::string(service);
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw_error = nullptr;
    secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                      &raw_error, "service", service.data(), "account", account->c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (error) return std::unexpected("keyring set: " + store_text(error.get()));
    return {};
}

std::expected<void, std::string> secret_delete(std::string_view server_id) {
    auto account = form_account(server_id);
    if (!account) return std::unexpected(account.error());
    GError* raw_error = nullptr;
    // False without an error means there was nothing to remove.
    secret_password_clear_sync(&schema, nullptr, &raw_error, "service", service.data(), "account", account->c_str(),
                               nullptr);
    ErrorPtr error(raw_error);
    if (error) return std::unexpected("keyring delete: " + store_text(error.get()));
    return {};
}

}  // namespace quorvane::secrets
