#pragma once
#include <optional>
#include <string_view>

namespace quorvane::update {

// Orders two release versions "MAJOR.MINOR.PATCH" with an optional "-pre.release" part and an
// optional "+build" part (ignored), a leading "v" allowed: negative when `a` is older, 0 when equal,
// positive when newer; nullopt when either text is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace quorvane::update
