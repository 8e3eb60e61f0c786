#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace quorvane::sftp::detail {

// $XDG_DATA_HOME/Quorvane (else ~/.local/share/Quorvane): what must outlive a logout or a
// restart. "no home dir" when neither is known.
std::expected<std::filesystem::path, std::string> data_folder();

}  // namespace quorvane::sftp::detail
