#include "ssh/agent_protocol.h"

#include <optional>

namespace quorvane::ssh::detail::agent {
namespace {

const std::string malformed = "malformed reply from the agent";

void put_u32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void put_string(std::string& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// Reads fields front to back; every read checks what is left.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    std::optional<std::uint32_t> u32() {
        if (in_.size() < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in_[i]);
        in_.remove_prefix(4);
        return v;
    }

    std::optional<std::string_view> string() {
        auto n = u32();
        if (!n || *n > in_.size()) return std::nullopt;
        auto s = in_.substr(0, *n);
        in_.remove_prefix(*n);
        return s;
    }

    bool at_end() const { return in_.empty(); }

private:
    std::string_view in_;
};

}  // namespace

std::string framed(std::string_view body) {
    std::string out;
    out.reserve(4 + body.size());
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.append(body);
    return out;
}

std::expected<std::uint32_t, std::string> body_length(std::string_view prefix) {
    auto n = Reader(prefix).u32();
    if (!n || *n == 0) return std::unexpected(malformed);
    if (*n > max_message_bytes) {
        return std::unexpected("agent message too long (" + std::to_string(*n) + " bytes)");
    }
    return *n;
}

std::expected<std::vector<Identity>, std::string> read_identities_reply(std::string_view body) {
    if (body.empty() || static_cast<std::uint8_t>(body[0]) != msg_identities_answer) return std::vector<Identity>{};
    Reader r(body.substr(1));
    auto count = r.u32();
    if (!count) return std::unexpected(malformed);
    if (*count > max_identities) {
        return std::unexpected("too many identities in the agent's reply (" + std::to_string(*count) + ")");
    }
    std::vector<Identity> identities;
    identities.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto blob = r.string();
        auto comment = blob ? r.string() : std::nullopt;
        if (!comment) return std::unexpected(malformed);
        if (auto type = key_type_of(*blob); !type) return std::unexpected(type.error());
        identities.push_back({std::string(*blob), std::string(*comment)});
    }
    if (!r.at_end()) return std::unexpected(malformed);
    return identities;
}

std::string identities_answer(const std::vector<Identity>& identities) {
    std::string out(1, static_cast<char>(msg_identities_answer));
    put_u32(out, static_cast<std::uint32_t>(identities.size()));
    for (const auto& id : identities) {
        put_string(out, id.blob);
        put_string(out, id.comment);
    }
    return out;
}

std::expected<SignRequest, std::string> read_sign_request(std::string_view payload) {
    Reader r(payload);
    auto blob = r.string();
    auto data = blob ? r.string() : std::nullopt;
    auto flags = data ? r.u32() : std::nullopt;
    if (!flags || !r.at_end()) return std::unexpected(std::string("malformed sign request"));
    return SignRequest{std::string(*blob), std::string(*data), *flags};
}

std::expected<std::string, std::string> key_type_of(std::string_view blob) {
    auto type = Reader(blob).string();
    if (!type || type->empty()) return std::unexpected(std::string("an identity in the agent's reply is not a key"));
    return std::string(*type);
}

bool is_certificate_type(std::string_view type) {
    constexpr std::string_view suffix = "-cert-v01@openssh.com";
    return type.size() > suffix.size() && type.substr(type.size() - suffix.size()) == suffix;
}

}  // namespace quorvane::ssh::detail::agent
