#include "config/records.h"

namespace quorvane::config {

std::string default_kind() { return "ssh"; }
std::string default_auth() { return "key"; }
std::string default_term() { return "xterm-256color"; }

Settings default_settings() { return Settings{}; }

Config default_config() {
    Config config;
    config.version = current_version;
    return config;
}

}  // namespace quorvane::config
