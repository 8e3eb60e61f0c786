#pragma once
// A server saved as the page saves one, for a real sshd of the tests: its own user, logging in
// with its client key. Callers change what their case needs (the user, a jump, taking part).
#include <cstdint>
#include <string>

#include "config/records.h"
#include "support/sshd_fixture.h"

namespace quorvane::test {

inline config::Server saved_key_server(std::string id, const Sshd& sshd) {
    config::Server s;
    s.id = std::move(id);
    s.name = s.id;
    s.host = "127.0.0.1";
    s.port = static_cast<std::uint16_t>(sshd.port());
    s.user = sshd.user();
    s.auth = "key";
    s.keyRef = sshd.client_key().string();
    return s;
}

}  // namespace quorvane::test
