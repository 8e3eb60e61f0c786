#pragma once
// The commands that change servers.toml. Each takes the store lock, reads the current document,
// changes it, writes it whole and answers; a document that cannot be read is never rewritten.
#include "app/call.h"

namespace quorvane::config {

app::Result save_server(const app::Call& call);
app::Result save_server_order(const app::Call& call);
app::Result save_folders(const app::Call& call);
app::Result delete_server(const app::Call& call);
app::Result save_settings(const app::Call& call);
app::Result save_projects(const app::Call& call);
app::Result save_snippets(const app::Call& call);
app::Result import_ssh_config(const app::Call& call);

}  // namespace quorvane::config
