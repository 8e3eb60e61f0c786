#include "config/store.h"
#include "config/store_commands.h"
#include "util/uuid.h"

namespace quorvane::config {

command::Result save_projects(const command::CallWith<SaveProjectsArgs>& call) {
    auto projects = call.args.projects;
    StoreLock lock;
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    config->projects = std::move(projects);
    if (auto written = write_store(*config); !written) return std::unexpected(written.error());
    return Json(nullptr);
}

command::Result save_snippets(const command::CallWith<SaveSnippetsArgs>& call) {
    auto snippets = call.args.snippets;
    StoreLock lock;
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    // Only an id of no characters is new: the page runs scheduled snippets by id, and one made of
    // blanks is still an id it may have stored.
    for (auto& snippet : snippets) {
        if (snippet.id.empty()) snippet.id = util::new_uuid_v4();
    }
    config->snippets = std::move(snippets);
    if (auto written = write_store(*config); !written) return std::unexpected(written.error());
    return Json(nullptr);
}

}  // namespace quorvane::config
