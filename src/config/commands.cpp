#include "config/commands.h"

#include "config/json_read.h"
#include "config/json_write.h"
#include "config/store.h"
#include "util/utf8.h"

namespace quorvane::config {
command::Result load_config(const command::Call&) {
    auto config = load_store();
    if (!config) return std::unexpected(config.error());
    return write_config_json(*config);
}

command::Result config_path(const command::Call&) { return Json(util::utf8_lossy(store_file_path().native())); }

}  // namespace quorvane::config
