#include "platform/app_icon.h"

#include <algorithm>
#include <cmath>

namespace quorvane::platform {
namespace {

constexpr int size = 32;
constexpr double corner_radius = 7.0;

// Coverage of a pixel centre by a rounded square inset by half a pixel, for a soft edge.
double tile_coverage(double x, double y) {
    double inner = corner_radius + 0.5;
    double dx = std::max({inner - x, 0.0, x - (size - inner)});
    double dy = std::max({inner - y, 0.0, y - (size - inner)});
    double d = std::hypot(dx, dy);
    return std::clamp(corner_radius + 0.5 - d, 0.0, 1.0);
}

// Distance from point p to the segment a-b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay;
    double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

IconImage draw() {
    IconImage image{size, size, std::string(size * size * 4, '\0')};
    const double background[3] = {9, 11, 17};
    const double accent[3] = {94, 234, 212};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double chevron = std::min(segment_distance(cx, cy, 9, 10, 16, 16), segment_distance(cx, cy, 16, 16, 9, 22));
            double cursor = segment_distance(cx, cy, 18, 22, 24, 22);
            double ink = std::clamp(2.0 - std::min(chevron, cursor), 0.0, 1.0);
            auto* px = reinterpret_cast<unsigned char*>(&image.rgba[std::size_t((y * size + x) * 4)]);
            for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>(background[c] + (accent[c] - background[c]) * ink);
            px[3] = static_cast<unsigned char>(255 * tile_coverage(cx, cy));
        }
    }
    return image;
}

}  // namespace

const IconImage& app_icon() {
    static const IconImage icon = draw();
    return icon;
}

}  // namespace quorvane::platform
