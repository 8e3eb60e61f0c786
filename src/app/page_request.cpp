#include "app/page_request.h"

#include <string>

namespace quorvane::app {

void answer_page_request(AppContext& app, Request request, WindowPlugin& windows) {
    // No command of the application's own table carries the plugin prefix, so the payload is only
    // looked at here for plugin calls and is moved untouched into everything else.
    if (auto answer = invoke_plugin_command(request.command, request.window, request.payload.json, windows, app.desktop)) {
        request.reply(*answer);
        return;
    }
    std::string name = request.command;
    Reply reply = request.reply;
    if (!invoke_handler(app, std::move(request))) reply(std::unexpected(command_not_found_text(name)));
}

}  // namespace quorvane::app
