#include "app/host_request.h"

#include "util/json_parse.h"

namespace quorvane::app {

std::expected<HostRequest, RequestFault> read_host_request(std::string_view message) {
    auto parsed = util::parse_json(message);
    if (!parsed) return std::unexpected(RequestFault{nullptr, "invalid request: " + parsed.error()});
    if (!parsed->is_object()) return std::unexpected(RequestFault{nullptr, "invalid request: not a JSON object"});
    HostRequest request;
    if (auto id = parsed->find("id"); id != parsed->end()) {
        // An id is only ever echoed back: anything but a scalar would be a value of any size and depth.
        if (!id->is_number() && !id->is_string() && !id->is_null()) {
            return std::unexpected(RequestFault{nullptr, "invalid request: `id` must be a number, a string or null"});
        }
        request.id = std::move(*id);
    }
    auto cmd = parsed->find("cmd");
    if (cmd == parsed->end() || !cmd->is_string()) {
        return std::unexpected(RequestFault{std::move(request.id), "invalid request: `cmd` must be a string"});
    }
    request.command = std::move(cmd->get_ref<std::string&>());
    if (auto args = parsed->find("args"); args != parsed->end()) request.payload.json = std::move(*args);
    if (auto window = parsed->find("window"); window != parsed->end() && window->is_string()) {
        request.window = std::move(window->get_ref<std::string&>());
    }
    return request;
}

}  // namespace quorvane::app
