#pragma once
// Whole files read and written by tests, and a file's permission bits.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::test {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes `text` as the whole file, making its folder first.
void write_file(const std::filesystem::path& path, std::string_view text);
// Its permission bits, set-id and sticky bits included; 0 when it cannot be looked at.
mode_t mode_of(const std::filesystem::path& path);

}  // namespace quorvane::test
