#include "platform/badge_image.h"

#include <algorithm>
#include <cmath>

namespace quorvane::platform {

std::array<std::uint8_t, badge_size_px * badge_size_px * 4> badge_image() {
    std::array<std::uint8_t, badge_size_px * badge_size_px * 4> rgba{};
    constexpr double centre = 15.5, fade_end = 15.0;
    for (int y = 0; y < badge_size_px; ++y) {
        for (int x = 0; x < badge_size_px; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            const double coverage = std::clamp(fade_end - d, 0.0, 1.0);
            std::uint8_t* px = &rgba[static_cast<std::size_t>((y * badge_size_px + x) * 4)];
            px[0] = 255;
            px[1] = 165;
            px[2] = 40;
            px[3] = static_cast<std::uint8_t>(255.0 * coverage);
        }
    }
    return rgba;
}

}  // namespace quorvane::platform
