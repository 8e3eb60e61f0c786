#pragma once
// servers.toml on disk: where it lives, reading it (a missing file is the default document),
// loading it with the folder repair and the version migration, and replacing it atomically.
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "config/records.h"

namespace quorvane::config {

// servers.toml beside the executable when that file exists and its folder is writable by nobody
// but its owner (portable use); otherwise $XDG_CONFIG_HOME/Quorvane/servers.toml (default
// ~/.config), the folder created 0700 on every call. Never fails.
std::filesystem::path store_file_path();

// The folder that holds servers.toml: the base of known_hosts, keys, logs and scrollback.
std::filesystem::path data_dir();

// Sets the usual data folder to 0700, since one made by hand or by an older version may let other
// users read the keys and logs in it. A portable installation's folder is the program's own and
// keeps its mode. The error is "chmod <folder>: <error>".
std::expected<void, std::string> make_data_dir_private();

// The current document. Only a file that does not exist gives the default document; any other
// failure is "read <path>: <error>" and a document that does not parse "parse <path>: <report>".
// Takes no lock: callers that change the document hold a StoreLock.
std::expected<Config, std::string> read_store();

// Writes the document through a temporary file beside servers.toml. The text is read back
// before it may replace the file, so the program never stores a document it cannot read.
std::expected<void, std::string> write_store(const Config& config);

// Replaces the target with `bytes`, mode 0600, as util::write_file_atomically does; errors as
// util::step_text gives them ("write <temporary>: …", "sync <temporary>: …", "replace <target>: …").
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::string_view bytes);

// Appends a folder for every server folder name (not blank after trimming) that the folder list
// lacks; true when it appended any.
bool ensure_server_folders(Config& config);

// Under the store lock: read_store, the folder repair, the move of a document below version 2
// to version 2 (pasteWarnMultiline set), and a write when anything changed.
std::expected<Config, std::string> load_store();

// The right to read, change and rewrite servers.toml or known_hosts, held from the read to the
// end of the write. Inside the process a mutex; across processes (two instances started with
// "--multi" share the file) an exclusive flock on the data folder. Not re-entrant. When the data
// folder cannot be locked, every `write_store` and `atomic_write` of the holder fails with
// "lock <folder>: <error>" rather than write unlocked.
class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::unique_lock<std::mutex> process_lock_;
    int file_lock_fd_ = -1;
};

}  // namespace quorvane::config
