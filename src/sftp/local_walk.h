#pragma once
// Every regular file below a local folder, for uploading the folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::sftp {

struct LocalWalkEntry {
    std::filesystem::path local_path;
    // Below the root, "/"-separated, never starting with one; the names' own bytes, which need not
    // be UTF-8 (two names that differ only in such a byte stay two files on the server).
    std::string relative_path;
    std::uint64_t size = 0;
};

// Blocking. Depth first: a folder's own files, in listing order, come before those of its
// subfolders, and the subfolder listed last is walked first. Symbolic links are neither followed
// nor listed, nor is anything that is not a regular file (a FIFO or device could block a reader or
// never end). A folder that cannot be listed fails the whole walk: "read_dir <path>: <error>".
std::expected<std::vector<LocalWalkEntry>, std::string> walk_local_tree(const std::filesystem::path& root);

}  // namespace quorvane::sftp
