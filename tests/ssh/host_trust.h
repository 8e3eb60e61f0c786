#pragma once
// Puts a test server's host key into our own known_hosts, as the page does after asking the user.
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "keys/known_hosts.h"
#include "support/run_program.h"

namespace quorvane::test {

// "<algorithm> SHA256:…" for a public key file, from `ssh-keygen -lf`.
inline std::string key_detail(const std::filesystem::path& public_key, const std::string& algorithm) {
    auto r = run_program({"/usr/bin/ssh-keygen", "-lf", public_key.string()}, "");
    std::istringstream fields(r.out);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    if (fingerprint.empty()) throw std::runtime_error("ssh-keygen -lf failed: " + r.err);
    return algorithm + " " + fingerprint;
}

inline void trust_host_key(int port, const std::filesystem::path& public_key, const std::string& algorithm) {
    auto detail = key_detail(public_key, algorithm);
    if (!keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(port), algorithm, detail.substr(detail.find(' ') + 1))) {
        throw std::runtime_error("known_hosts_append failed");
    }
}

}  // namespace quorvane::test
