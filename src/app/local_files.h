#pragma once
// The page's commands on the user's own disk: listings, starting places and simple changes.
#include "command/call.h"

namespace quorvane::app {

struct LocalPathArgs {
    std::string path;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("path", &LocalPathArgs::path)};
    }
};

struct LocalRenameArgs {
    std::string from;
    std::string to;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("from", &LocalRenameArgs::from),
                          command::path_arg("to", &LocalRenameArgs::to)};
    }
};

struct SaveTextFileArgs {
    std::string path;
    std::string contents;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("path", &SaveTextFileArgs::path),
                          command::arg("contents", &SaveTextFileArgs::contents)};
    }
};

command::Result local_list(const command::CallWith<LocalPathArgs>& call);
command::Result list_local_dir(const command::CallWith<LocalPathArgs>& call);
command::Result local_home(const command::Call&);
command::Result local_drives(const command::Call&);
// {home, desktop, downloads, shell}: the user folders and the default shell's name.
command::Result local_special_dirs(const command::Call&);
command::Result local_mkdir(const command::CallWith<LocalPathArgs>& call);
command::Result local_rename(const command::CallWith<LocalRenameArgs>& call);
command::Result local_reveal(const command::CallWith<LocalPathArgs>& call);
// Moves the item to the trash on the blocking pool; never deletes it for good.
boost::asio::awaitable<command::Result> local_trash(const command::CallWith<LocalPathArgs>& call);
command::Result save_text_file(const command::CallWith<SaveTextFileArgs>& call);

}  // namespace quorvane::app
