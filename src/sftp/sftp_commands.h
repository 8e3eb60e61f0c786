#pragma once
#include "command/call.h"
#include "sftp/sftp_manager.h"

namespace quorvane::sftp {

struct SftpServerArgs {
    std::string server_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &SftpServerArgs::server_id)};
    }
};

struct SftpIdArgs {
    std::string id;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpIdArgs::id)};
    }
};

struct SftpSetCancelArgs {
    std::string id;
    bool cancel;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpSetCancelArgs::id),
                          command::arg("cancel", &SftpSetCancelArgs::cancel)};
    }
};

struct SftpPathArgs {
    std::string id;
    std::string path;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpPathArgs::id), command::path_arg("path", &SftpPathArgs::path)};
    }
};

struct SftpRenameArgs {
    std::string id;
    std::string from;
    std::string to;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpRenameArgs::id),
                          command::path_arg("from", &SftpRenameArgs::from),
                          command::path_arg("to", &SftpRenameArgs::to)};
    }
};

struct SftpRemoveArgs {
    std::string id;
    std::string path;
    bool is_dir;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpRemoveArgs::id),
                          command::path_arg("path", &SftpRemoveArgs::path),
                          command::arg("isDir", &SftpRemoveArgs::is_dir)};
    }
};

struct SftpDownloadArgs {
    std::string id;
    std::string remote;
    std::string local;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpDownloadArgs::id),
                          command::path_arg("remote", &SftpDownloadArgs::remote),
                          command::path_arg("local", &SftpDownloadArgs::local)};
    }
};

struct SftpUploadArgs {
    std::string id;
    std::string local;
    std::string remote;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &SftpUploadArgs::id),
                          command::path_arg("local", &SftpUploadArgs::local),
                          command::path_arg("remote", &SftpUploadArgs::remote)};
    }
};

// Each is given the open connections of the SFTP windows, which it looks its id up in.

// Task: serverId → {"id", "home"} of a new connection of its own.
boost::asio::awaitable<command::Result> sftp_connect(SftpManager& connections, const command::CallWith<SftpServerArgs>& call);
// Task: id → null; an unknown id is no error.
boost::asio::awaitable<command::Result> sftp_disconnect(SftpManager& connections, const command::CallWith<SftpIdArgs>& call);
// Task: id, cancel → null; an unknown id is no error.
boost::asio::awaitable<command::Result> sftp_set_cancel(SftpManager& connections, const command::CallWith<SftpSetCancelArgs>& call);
// Task: id, path → the folder's entries, folders first.
boost::asio::awaitable<command::Result> sftp_list(SftpManager& connections, const command::CallWith<SftpPathArgs>& call);
// Tasks: id and from, to / path / path, isDir → null.
boost::asio::awaitable<command::Result> sftp_rename(SftpManager& connections, const command::CallWith<SftpRenameArgs>& call);
boost::asio::awaitable<command::Result> sftp_mkdir(SftpManager& connections, const command::CallWith<SftpPathArgs>& call);
boost::asio::awaitable<command::Result> sftp_remove(SftpManager& connections, const command::CallWith<SftpRemoveArgs>& call);
// Tasks: id, remote, local / id, local, remote → null, or the file's error, or for a folder
// "<n> file(s) failed — <last error>". A file or a whole folder; the cancel flag is cleared first.
boost::asio::awaitable<command::Result> sftp_download(SftpManager& connections, const command::CallWith<SftpDownloadArgs>& call);
boost::asio::awaitable<command::Result> sftp_upload(SftpManager& connections, const command::CallWith<SftpUploadArgs>& call);

}  // namespace quorvane::sftp
