#include "coord/coord_json.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvane::coord {

std::string json_get_str(const Json& value, std::string_view key) {
    if (!value.is_object()) return {};
    auto it = value.find(std::string(key));
    if (it == value.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

bool reply_ok(const Json& reply) {
    if (!reply.is_object()) return false;
    auto it = reply.find("ok");
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

Json error_reply(std::string text) { return Json{{"error", std::move(text)}, {"ok", false}}; }

Json with_sorted_keys(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& e : value) out.push_back(with_sorted_keys(e));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::pair<const std::string*, const Json*>> members;
    for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    Json out = Json::object();
    for (const auto& [key, member] : members) out[*key] = with_sorted_keys(*member);
    return out;
}

std::string reply_line(const Json& reply) {
    try {
        return with_sorted_keys(reply).dump() + "\n";
    } catch (const Json::exception&) {
        return "{\"ok\":false}\n";
    }
}

}  // namespace quorvane::coord
