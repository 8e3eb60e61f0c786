#pragma once
// The file attributes of SFTP version 3 and one entry of a folder read: plain values with no I/O.
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::sftp {

// Each value is present only when the server sent it. Times are seconds since 1970-01-01 UTC.
struct Attributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> gid;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> atime;
    std::optional<std::uint32_t> mtime;

    // Only the permissions' file-type bits say so: an entry without permissions is no folder.
    bool is_dir() const { return permissions && (*permissions & 0xF000u) == 0x4000u; }
    bool is_link() const { return permissions && (*permissions & 0xF000u) == 0xA000u; }
    bool operator==(const Attributes&) const = default;
};

struct DirEntry {
    std::string name;
    Attributes attrs;
};

}  // namespace quorvane::sftp
