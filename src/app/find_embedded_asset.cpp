/*
 * Finds a page file by binary search, which needs embedded_assets() sorted by path.
 */
#include <algorithm>

#include "app/embedded_assets.h"

namespace quorvane::app {

const EmbeddedAsset* find_embedded_asset(std::string_view path) {
    auto assets = embedded_assets();
    auto it = std::lower_bound(assets.begin(), assets.end(), path,
                               [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    // The search stops at the first path not below `path`, perhaps a different one.
    if (it == assets.end() || it->path != path) return nullptr;
    return &*it;
}

}  // namespace quorvane::app
