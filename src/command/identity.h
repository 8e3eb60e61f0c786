#pragma once
#include <string_view>

namespace quorvane::command {

// The reverse-domain identifier that names the application's folders under the XDG base folders.
inline constexpr std::string_view app_identifier = "app.quorvane.desktop";
inline constexpr std::string_view product_name = "Quorvane";
inline constexpr std::string_view product_version = "2.19.1";

}  // namespace quorvane::command
