#pragma once
#include <span>
#include <string_view>

namespace quorvane::app {

// One file of the built page, by its path from the page root ("/index.html").
struct EmbeddedAsset {
    std::string_view path;
    std::string_view bytes;
};

// Every file of ui/dist, sorted by path; generated at build time.
std::span<const EmbeddedAsset> embedded_assets();

const EmbeddedAsset* find_embedded_asset(std::string_view path);

}  // namespace quorvane::app
