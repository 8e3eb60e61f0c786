/*
 * Builds the JSON text of one event, quoting the two names and splicing the payload in as it is.
 */
#include "app/event_line.h"

#include <nlohmann/json.hpp>

#include "util/json.h"

namespace quorvane::app {
namespace {

// Invalid UTF-8 is replaced, where a plain dump would throw.
void append_json_string(std::string& out, std::string_view text) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string event_line(std::string_view window, std::string_view event, std::string_view payload_json) {
    std::string line;
    // Fixed text and quotes take 35 characters; 13 remain for escapes.
    line.reserve(48 + window.size() + event.size() + payload_json.size());
    line += "{\"event\":";
    append_json_string(line, event);
    line += ",\"window\":";
    append_json_string(line, window);
    line += ",\"payload\":";
    line += payload_json;
    line += '}';
    return line;
}

}  // namespace quorvane::app
