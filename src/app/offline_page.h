#pragma once
#include <string>
#include <string_view>

namespace quorvane::app {

// The self-contained page shown in a window whose page never started, with `target` (the address
// its button goes back to) escaped for HTML.
std::string offline_page_text(std::string_view target);

// "&", "<", ">" and the double quote as entities, in that order; nothing else changes.
std::string escape_html(std::string_view text);

}  // namespace quorvane::app
