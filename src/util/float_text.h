#pragma once
#include <string>

namespace quorvane::util {

// How a float is spelled, always with the fewest digits that read back as the same value of its
// own width (a 32-bit float by its 32-bit digits), and a whole value keeping ".0".
enum class FloatStyle {
    json,        // plain from 0.00001 to below 1e16, else "1.5e+16", "1e-6"
    toml_value,  // plain while the TOML reader can take it back (to about 1e126 and 1e-125), else
                 // "1e+200"; nan, -nan, inf, -inf
    toml_found,  // plain at every magnitude; NaN, inf, -inf (the reader's description of a value)
};

std::string float_text(double value, FloatStyle style);
std::string float_text(float value, FloatStyle style);

}  // namespace quorvane::util
