#pragma once
// The page's commands for per-server secrets.
#include "app/call.h"

namespace quorvane::keys {

app::Result set_secret(const app::Call& call);
app::Result copy_secret(const app::Call& call);
app::Result has_secret(const app::Call& call);

}  // namespace quorvane::keys
