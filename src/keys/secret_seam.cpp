/*
 * Reports no stored secret for any server id, never an error.
 */
#include "keys/secret_seam.h"

namespace quorvane::keys {

std::expected<std::optional<std::string>, std::string> secret_for_connect(std::string_view) { return std::nullopt; }

}  // namespace quorvane::keys
