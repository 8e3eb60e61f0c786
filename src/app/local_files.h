#pragma once
// The page's commands on the user's own disk: listings, starting places and simple changes.
#include "command/call.h"

namespace quorvane::app {

command::Result local_list(const command::Call&);
command::Result list_local_dir(const command::Call&);
command::Result local_home(const command::Call&);
command::Result local_drives(const command::Call&);
// {home, desktop, downloads, shell}: the user folders and the default shell's name.
command::Result local_special_dirs(const command::Call&);
command::Result local_mkdir(const command::Call&);
command::Result local_rename(const command::Call&);
command::Result local_reveal(const command::Call&);
// Moves the item to the trash on the blocking pool; never deletes it for good.
boost::asio::awaitable<command::Result> local_trash(const command::Call&);
command::Result save_text_file(const command::Call&);

}  // namespace quorvane::app
