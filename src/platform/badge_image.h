#pragma once
#include <array>
#include <cstdint>

namespace quorvane::platform {

constexpr int badge_size_px = 32;

// The orange dot that marks waiting agents: RGBA, rows top to bottom, a filled disc fully opaque
// to a radius of 14 px and fading out by 15 px.
std::array<std::uint8_t, badge_size_px * badge_size_px * 4> badge_image();

}  // namespace quorvane::platform
