#pragma once
// The ssh-agent wire format, free of I/O: a message is a 32-bit big-endian length, then a type
// byte and its payload; keys travel as their public blobs.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::ssh::detail::agent {

constexpr std::uint8_t msg_failure = 5;
constexpr std::uint8_t msg_request_identities = 11;
constexpr std::uint8_t msg_identities_answer = 12;
constexpr std::uint8_t msg_sign_request = 13;
constexpr std::uint8_t msg_sign_response = 14;

// The largest message either side accepts, and the most identities one answer may list: an agent
// that claims more is broken, and its claim must not size our allocations.
constexpr std::uint32_t max_message_bytes = 256 * 1024;
constexpr std::uint32_t max_identities = 2048;

struct Identity {
    std::string blob;  // the public key in SSH wire encoding
    std::string comment;
};

struct SignRequest {
    std::string key_blob;
    std::string data;
    std::uint32_t flags = 0;
};

// The length prefix put before a message body (type byte and payload).
std::string framed(std::string_view body);

// The body length announced by a 4-byte prefix; zero and anything over the limit are refused.
std::expected<std::uint32_t, std::string> body_length(std::string_view prefix);

// The agent's reply to a request for identities. A reply of any other type means no identities;
// a list that cannot be read whole is an error.
std::expected<std::vector<Identity>, std::string> read_identities_reply(std::string_view body);

std::string identities_answer(const std::vector<Identity>& identities);

// The payload of a sign request, after its type byte.
std::expected<SignRequest, std::string> read_sign_request(std::string_view payload);

// The key type name a blob starts with ("ssh-ed25519", "ssh-rsa-cert-v01@openssh.com", …).
std::expected<std::string, std::string> key_type_of(std::string_view blob);

// Certificates carry a signed key: an agent lists them beside the plain key.
bool is_certificate_type(std::string_view type);

}  // namespace quorvane::ssh::detail::agent
