#pragma once
// Opening an agent's file for reading without being stalled by what lies behind its name.
#include <cstdint>
#include <filesystem>
#include <expected>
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

// The bytes from `offset` to the end, read until the file gives no more; the system's text of a
// failed read.
std::expected<std::string, std::string> read_from(const OpenFile& file, std::uint64_t offset);
// Appends the bytes from `offset` on to `bytes`, up to `max_bytes` of them: fewer only at the end of
// the file. Answers how many it appended, or the system's text of a failed read.
std::expected<std::size_t, std::string> read_chunk(const OpenFile& file, std::uint64_t offset, std::size_t max_bytes,
                                                   std::string& bytes);

// The first bytes of the file, at most `max_bytes`: an interrupted read is retried, and any other
// failure ends the reading with the bytes read so far.
std::string read_head(const OpenFile& file, std::size_t max_bytes);

}  // namespace quorvane::insight::detail
