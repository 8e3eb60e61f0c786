#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "insight/rfc3339.h"

namespace quorvane::insight::detail {

struct FileFacts {
    std::uint64_t size = 0;
    UtcInstant modified;
};

// Size and last-write time with links followed; nothing when the metadata cannot be read.
inline std::optional<FileFacts> file_facts(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return FileFacts{static_cast<std::uint64_t>(st.st_size), UtcInstant(since_epoch)};
}

}  // namespace quorvane::insight::detail
