/*
 * Builds JSON from the stored records. A record is walked through its field table, and each member
 * is converted by its C++ type; vectors and nested records recurse through the same two templates.
 * A field added to a table is therefore written without a change here, provided its type is one
 * the conversion handles. The whole config is put together from the same section writers that can
 * also fill another object.
 */
#include "config/json_write.h"

#include <cmath>
#include <cstdlib>

#include "config/detail/fields.h"
#include "util/float_text.h"

namespace quorvane::config {
namespace {

// Declared ahead because the value and record converters call each other.
template <class R>
Json record_json(const R& record);

// The hosts' JSON writer prints a double in the number text of its shortest 64-bit digits, so a
// 32-bit value is handed over as the double nearest its shortest 32-bit digits: a stored 1.2f goes
// out as 1.2.
Json float_json(float value) {
    // JSON has no number for infinity or NaN. The record reader accepts null for a float and
    // leaves the field at its default, so the output can be read back.
    if (!std::isfinite(value)) return nullptr;
    // A plain widening of 1.2f would give 1.2000000476837158; going through the text "1.2" avoids
    // those extra digits.
    return std::strtod(util::float_text(value, util::FloatStyle::json).c_str(), nullptr);
}

// The branch is picked at compile time. An empty optional string becomes null, so its key stays in
// the object.
template <class T>
Json value_json(const T& value) {
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value ? Json(*value) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, float>) {
        return float_json(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::isfinite(value) ? Json(value) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, StringMap>) {
        Json object = Json::object();
        for (const auto& [k, v] : value) object[k] = v;
        return object;
    } else if constexpr (detail::IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& e : value) array.push_back(value_json(e));
        return array;
    } else if constexpr (detail::IsRecord<T>) {
        return record_json(value);
    } else {
        // Strings, booleans and integers convert directly.
        return Json(value);
    }
}

template <class R>
Json record_json(const R& record) {
    Json object = Json::object();
    detail::for_each_field<R>([&](const auto& spec) {
        const auto& value = record.*spec.member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::optional<Json>>) {
            // A snippet without a schedule has no member at all, not a null one.
            if (value) object[std::string(spec.key)] = *value;
        } else {
            object[std::string(spec.key)] = value_json(value);
        }
    });
    return object;
}

template <class R>
void write_list(Json& object, const char* key, const std::vector<R>& list) {
    object[key] = value_json(list);
}

}  // namespace

Json write_server_json(const Server& server) { return record_json(server); }
Json write_settings_json(const Settings& settings) { return record_json(settings); }

void write_folders_json(Json& object, const std::vector<Folder>& folders) { write_list(object, "folders", folders); }
void write_servers_json(Json& object, const std::vector<Server>& servers) { write_list(object, "servers", servers); }
void write_snippets_json(Json& object, const std::vector<Snippet>& snippets) {
    write_list(object, "snippets", snippets);
}
void write_projects_json(Json& object, const std::vector<Project>& projects) {
    write_list(object, "projects", projects);
}

Json write_config_json(const Config& config) {
    Json object = Json::object();
    object["version"] = config.version;
    object["settings"] = write_settings_json(config.settings);
    write_folders_json(object, config.folders);
    write_servers_json(object, config.servers);
    write_snippets_json(object, config.snippets);
    write_projects_json(object, config.projects);
    return object;
}

}  // namespace quorvane::config
