#include "util/json_dump.h"

#include <cmath>

#include "util/float_text.h"

namespace quorvane::util {
namespace {

void append_scalar(std::string& out, const Json& value) {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                append_scalar(out, Json(key));
                out += ':';
                append(out, member);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value.get_ref<const Json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                append(out, element);
            }
            out += ']';
            return;
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            out += std::isfinite(number) ? float_text(number, FloatStyle::json) : "null";
            return;
        }
        default: append_scalar(out, value);
    }
}

}  // namespace

std::string json_dump(const Json& value) {
    std::string out;
    append(out, value);
    return out;
}

}  // namespace quorvane::util
