#pragma once
#include <cstdint>
#include <string>

namespace quorvane::platform {

// Rows of `channels` (3 or 4) bytes a pixel, `stride` bytes apart, as tight RGBA: the padding at
// each row's end dropped and a missing alpha made opaque.
std::string tight_rgba(const std::uint8_t* pixels, int width, int height, int stride, int channels);

}  // namespace quorvane::platform
