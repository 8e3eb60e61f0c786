/*
 * Repacks a bitmap pixel by pixel into a string reserved up front at `width * height * 4` bytes,
 * whatever the source's stride.
 */
#include "platform/clipboard_pixels.h"

namespace quorvane::platform {

std::string tight_rgba(const std::uint8_t* pixels, int width, int height, int stride, int channels) {
    std::string rgba;
    rgba.reserve(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // With 2 pixels of 3 bytes and a stride of 8, row 1 starts at byte 8, not 6.
        const std::uint8_t* row = pixels + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * std::size_t(channels);
            rgba.push_back(char(p[0]));
            rgba.push_back(char(p[1]));
            rgba.push_back(char(p[2]));
            rgba.push_back(char(channels == 4 ? p[3] : 0xff));
        }
    }
    return rgba;
}

}  // namespace quorvane::platform
