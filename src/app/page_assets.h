#pragma once
#include <string>
#include <string_view>

#include "app/embedded_assets.h"

namespace quorvane::app {

// The asset that answers a request path: the path itself, then path + ".html", then
// path + "/index.html", then "/index.html", so a reload on any address shows the page.
// Null only when the page itself is missing from the build.
const EmbeddedAsset* resolve_page_asset(std::string_view path);

// The Content-Type of an asset by its file extension.
std::string_view content_type_for(std::string_view path);

// The page's Content-Security-Policy; `extra_connect` lists the host's own channel origins
// (a WebSocket address under the test host), separated by blanks.
std::string page_security_policy(std::string_view extra_connect = {});

}  // namespace quorvane::app
