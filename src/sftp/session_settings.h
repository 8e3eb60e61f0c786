#pragma once
// What an open SFTP session works with: the server's limits and extension offers, and the request
// lengths they give. Plain values and pure functions.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::sftp {

// The limits extension's answer, in its order; a value the server sent as 0 is absent.
struct ServerLimits {
    std::optional<std::uint64_t> max_packet;
    std::optional<std::uint64_t> max_read;
    std::optional<std::uint64_t> max_write;
    std::optional<std::uint64_t> max_handles;
    bool operator==(const ServerLimits&) const = default;
};

struct SessionSettings {
    static constexpr std::uint32_t default_packet_cap = 262'144;
    static constexpr std::size_t max_unanswered_writes = 8;

    std::uint32_t packet_cap = default_packet_cap;  // lowered to the server's maximum packet length
    std::optional<ServerLimits> limits;             // present when the limits request succeeded
    bool fsync_offered = false;
    bool posix_rename_offered = false;  // a rename that replaces its target in one step
    bool hard_links_offered = false;    // recorded, unused
    bool statvfs_offered = false;       // recorded, unused
};

// The most bytes one READ asks for: the server's read limit, else the packet cap less the READ
// header.
std::uint64_t read_request_length(const SessionSettings& s);

// The most bytes one WRITE carries for a file whose handle is `handle_bytes` long.
std::uint64_t write_request_length(const SessionSettings& s, std::size_t handle_bytes);

// The settings a VERSION reply's extension pairs give before any limits are asked for, and
// whether the limits extension is offered.
struct ExtensionOffers {
    SessionSettings settings;
    bool limits_offered = false;
};
template <class Pairs>
ExtensionOffers offers_of(const Pairs& extensions) {
    ExtensionOffers o;
    for (const auto& [name, data] : extensions) {
        const std::string_view n(name), d(data);
        if (n == "fsync@openssh.com" && d == "1") o.settings.fsync_offered = true;
        if (n == "posix-rename@openssh.com" && d == "1") o.settings.posix_rename_offered = true;
        if (n == "hardlink@openssh.com" && d == "1") o.settings.hard_links_offered = true;
        if (n == "statvfs@openssh.com" && d == "2") o.settings.statvfs_offered = true;
        if (n == "limits@openssh.com" && d == "1") o.limits_offered = true;
    }
    return o;
}

// Takes the server's limits in, lowering the packet cap to its maximum packet length.
void apply_limits(SessionSettings& s, const ServerLimits& limits);

}  // namespace quorvane::sftp
