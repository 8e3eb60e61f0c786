#include "app/page_assets.h"

#include <array>
#include <utility>

namespace quorvane::app {

const EmbeddedAsset* resolve_page_asset(std::string_view path) {
    std::string p(path);
    for (const std::string& candidate : {p, p + ".html", p + "/index.html", std::string("/index.html")}) {
        if (const EmbeddedAsset* asset = find_embedded_asset(candidate)) return asset;
    }
    return nullptr;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".wav", "audio/wav"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    for (const auto& [ext, type] : types) {
        if (path.ends_with(ext)) return type;
    }
    return "application/octet-stream";
}

std::string page_security_policy(std::string_view extra_connect) {
    std::string connect = "'self' ipc:";
    if (!extra_connect.empty()) {
        connect += ' ';
        connect += extra_connect;
    }
    return "default-src 'self'; connect-src " + connect +
           "; font-src 'self' data:; img-src 'self' data: blob:; script-src 'self'; style-src 'self' 'unsafe-inline'";
}

}  // namespace quorvane::app
