#include "util/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quorvane::util {
namespace {

// The longest number text the TOML reader takes; a longer one is refused as "too long". The plain
// form of 1e200 or 1e-200 is far longer, so such a value is stored in exponent form instead.
constexpr std::size_t toml_number_max_chars = 128;

// The shortest round-trip digits of a finite, non-zero magnitude as d.ddd × 10^exponent.
struct Digits {
    std::string digits;  // no point, no leading zero
    int exponent = 0;
};

template <class F>
Digits shortest_digits(F magnitude) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, ec == std::errc() ? end - buffer : 0);
    Digits d;
    auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') d.digits += c;
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return d;
}

std::string plain(const Digits& d) {
    std::string out;
    if (d.exponent >= 0) {
        auto whole = static_cast<std::size_t>(d.exponent) + 1;
        if (d.digits.size() <= whole) {
            out = d.digits + std::string(whole - d.digits.size(), '0') + ".0";
        } else {
            out = d.digits.substr(0, whole) + "." + d.digits.substr(whole);
        }
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
    return out;
}

std::string exponent_form(const Digits& d) {
    std::string out = d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    out += d.exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(d.exponent));
    return out;
}

template <class F>
std::string format(F value, FloatStyle style) {
    const bool negative = std::signbit(value);
    const std::string sign = negative ? "-" : "";
    if (std::isnan(value)) {
        if (style == FloatStyle::toml_value) return sign + "nan";
        return "NaN";
    }
    if (std::isinf(value)) return sign + "inf";
    if (value == 0) return sign + "0.0";
    auto d = shortest_digits(std::fabs(value));
    if (style == FloatStyle::json && (d.exponent < -5 || d.exponent >= 16)) return sign + exponent_form(d);
    std::string text = sign + plain(d);
    if (style == FloatStyle::toml_value && text.size() > toml_number_max_chars) return sign + exponent_form(d);
    return text;
}

}  // namespace

std::string float_text(double value, FloatStyle style) { return format(value, style); }
std::string float_text(float value, FloatStyle style) { return format(value, style); }

}  // namespace quorvane::util
