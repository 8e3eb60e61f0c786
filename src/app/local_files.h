#pragma once
// The page's commands on the user's own disk: listings, starting places and simple changes.
#include "app/call.h"

namespace quorvane::app {

Result local_list(const Call&);
Result list_local_dir(const Call&);
Result local_home(const Call&);
Result local_drives(const Call&);
Result local_special_dirs(const Call&);
Result local_mkdir(const Call&);
Result local_rename(const Call&);
Result local_reveal(const Call&);
// Moves the item to the trash on the blocking pool; never deletes it for good.
boost::asio::awaitable<Result> local_trash(const Call&);
Result save_text_file(const Call&);

}  // namespace quorvane::app
