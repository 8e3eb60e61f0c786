#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::util {

// A whole file as bytes. Errors: the system's text, or `too_large` once the file passes `max_bytes`.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path,
                                                        std::optional<std::size_t> max_bytes = std::nullopt,
                                                        const std::string& too_large = "file too large");

// A whole file that must be UTF-8 text. Errors: the system's text, "stream did not contain valid
// UTF-8", or `too_large` once the file passes `max_bytes`.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::optional<std::size_t> max_bytes = std::nullopt,
                                                       const std::string& too_large = "file too large");

}  // namespace quorvane::util
