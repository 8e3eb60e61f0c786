#include "app/page_request.h"

#include <string>


namespace quorvane::app {

void answer_page_request(command::AppContext& app, const CommandTable& commands, command::Request request,
                         platform::WindowPlugin& windows) {
    // The only commands of the application's own table with the plugin prefix are the updater's and
    // the restart, which pass the capability check here first; the payload is only looked at here for
    // plugin calls and is moved untouched into everything else.
    if (answer_plugin_call(request.command, request.window, request.payload.json, request.reply, windows, commands.desktop())) return;
    const command::Command* found = commands.find(request.command);
    if (!found) {
        request.reply(std::unexpected(command::command_not_found_text(request.command)));
        return;
    }
    command::invoke_handler(app, *found, std::move(request));
}

}  // namespace quorvane::app
