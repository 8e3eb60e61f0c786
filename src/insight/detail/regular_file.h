#pragma once
// Opening an agent's file for reading without being stalled by what lies behind its name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/unique_fd.h"

namespace quorvane::insight::detail {

struct OpenFile {
    util::UniqueFd fd;
    std::uint64_t size = 0;
};

// Only a regular file is opened: the open itself does not wait (a FIFO named *.jsonl would block it
// until some writer came), and a FIFO or a device behind the name is refused, since reading it need
// never end.
std::optional<OpenFile> open_regular_file(const std::filesystem::path& path);

// The bytes from `offset` to the end, read until the file gives no more; nothing on a failed read.
std::optional<std::string> read_from(const OpenFile& file, std::uint64_t offset);
// The same into `bytes`, whose room is used again: false on a failed read.
bool read_into(const OpenFile& file, std::uint64_t offset, std::string& bytes);

}  // namespace quorvane::insight::detail
