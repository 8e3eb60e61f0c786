#include "platform/app_icon.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <initializer_list>

namespace quorvane::platform {
namespace {

// The drawing, on a 32-unit grid: the tile's corner radius, the stroke's half width, the chevron's
// three points and the cursor bar's two ends.
constexpr double grid = 32.0;
constexpr double corner_radius = 7.0;
constexpr double stroke_half_width = 1.5;
struct Point {
    double x, y;
};
constexpr Point chevron[3] = {{9, 10}, {16, 16}, {9, 22}};
constexpr Point cursor[2] = {{18, 22}, {24, 22}};
constexpr double background[3] = {9, 11, 17};
constexpr double accent[3] = {94, 234, 212};

// Coverage of a pixel centre by a rounded square inset by half a pixel, for a soft edge.
double tile_coverage(double x, double y, double size, double radius) {
    double inner = radius + 0.5;
    double dx = std::max({inner - x, 0.0, x - (size - inner)});
    double dy = std::max({inner - y, 0.0, y - (size - inner)});
    double d = std::hypot(dx, dy);
    return std::clamp(radius + 0.5 - d, 0.0, 1.0);
}

// Distance from point p to the segment a-b.
double segment_distance(Point p, Point a, Point b) {
    double vx = b.x - a.x, vy = b.y - a.y;
    double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

std::string hex_colour(const double (&rgb)[3]) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(rgb[0]), int(rgb[1]), int(rgb[2]));
    return text;
}

// The shortest text that reads back as `v`.
std::string number(double v) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

std::string point_list(std::initializer_list<Point> points) {
    std::string text;
    for (auto p : points) text += (text.empty() ? "" : " ") + number(p.x) + "," + number(p.y);
    return text;
}

}  // namespace

IconImage draw_app_icon(int size) {
    IconImage image{size, size, std::string(std::size_t(size) * size * 4, '\0')};
    const double scale = size / grid;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Point p{(x + 0.5) / scale, (y + 0.5) / scale};
            const double stroke = std::min({segment_distance(p, chevron[0], chevron[1]),
                                            segment_distance(p, chevron[1], chevron[2]),
                                            segment_distance(p, cursor[0], cursor[1])});
            // Full ink inside the stroke, fading over one pixel at its edge.
            const double ink = std::clamp((stroke_half_width - stroke) * scale + 0.5, 0.0, 1.0);
            auto* px = reinterpret_cast<unsigned char*>(&image.rgba[(std::size_t(y) * size + x) * 4]);
            for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>(background[c] + (accent[c] - background[c]) * ink);
            px[3] = static_cast<unsigned char>(255 * tile_coverage(x + 0.5, y + 0.5, size, corner_radius * scale));
        }
    }
    return image;
}

const IconImage& app_icon() {
    static const IconImage icon = draw_app_icon(32);
    return icon;
}

std::string app_icon_svg() {
    const std::string side = number(grid);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side + "\" viewBox=\"0 0 " +
           side + " " + side +
           "\">\n"
           "  <rect x=\"0.5\" y=\"0.5\" width=\"" +
           number(grid - 1) + "\" height=\"" + number(grid - 1) + "\" rx=\"" +
           number(corner_radius) + "\" fill=\"" + hex_colour(background) +
           "\"/>\n"
           "  <g fill=\"none\" stroke=\"" +
           hex_colour(accent) + "\" stroke-width=\"" + number(2 * stroke_half_width) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
           "    <polyline points=\"" +
           point_list({chevron[0], chevron[1], chevron[2]}) +
           "\"/>\n"
           "    <polyline points=\"" +
           point_list({cursor[0], cursor[1]}) +
           "\"/>\n"
           "  </g>\n"
           "</svg>\n";
}

}  // namespace quorvane::platform
