/*
 * Forwards to config::data_dir(), so session code gets the configuration's folder.
 */
#include "session/data_dir.h"

#include "config/store.h"

namespace quorvane::session {

std::filesystem::path data_dir() { return config::data_dir(); }

}  // namespace quorvane::session
