// The capability of the shell's own plugin commands, checked against the calling window.
#include "app/plugin_commands.h"

#include <gtest/gtest.h>

namespace quorvane::app {
namespace {

struct RecordingWindows final : platform::WindowPlugin {
    command::Result window_command(std::string_view label, std::string_view command, const Json&) override {
        calls.push_back(std::string(label) + " " + std::string(command));
        return Json(true);
    }
    std::vector<std::string> calls;
};

// The answer given through the reply, or nullopt when the call was no plugin call.
std::optional<command::Result> call(std::string_view name, std::string_view caller, const Json& args,
                                    platform::WindowPlugin& windows) {
    std::optional<command::Result> answer;
    bool plugin = answer_plugin_call(
        name, caller, args, [&](const command::Result& r) { answer = r; }, windows);
    EXPECT_EQ(plugin, answer.has_value()) << name;
    return answer;
}

TEST(PluginCommands, OnlyMainAndSftpWindowsMayCallGrantedCommands) {
    const struct {
        const char* name;
        const char* caller;
        std::optional<command::Result> expected;
    } cases[] = {
        {"load_config", "main", std::nullopt},  // not a plugin call: the command table answers it
        {"plugin:window|show", "main", Json(true)},
        {"plugin:window|set_decorations", "sftp-42", Json(true)},
        {"plugin:window|set_caret_hidden", "sftp-42", Json(true)},
        {"plugin:window|show", "other", std::unexpected(std::string("window.show not allowed on window other"))},
        {"plugin:window|show", "sftp", std::unexpected(std::string("window.show not allowed on window sftp"))},
        {"plugin:window|set_size", "main", std::unexpected(std::string("window.set_size not allowed on window main"))},
        {"plugin:fs|read_file", "main", std::unexpected(std::string("fs.read_file not allowed on window main"))},
        {"plugin:window", "main", std::unexpected(std::string("Command plugin:window not found"))},
        {"plugin:app|version", "main", Json("2.19.1")},
        {"plugin:app|name", "sftp-42", Json("Quorvane")},
        {"plugin:app|identifier", "main", Json("app.quorvane.desktop")},
        {"plugin:webview|webview_position", "main", Json{{"x", 0}, {"y", 0}}},
        {"plugin:webview|webview_size", "main", Json(true)},
        {"plugin:webview|webview_size", "other", std::unexpected(std::string("webview.webview_size not allowed on window other"))},
        // The updater and the restart run as tasks of the command table, once the window may call them.
        {"plugin:updater|check", "main", std::nullopt},
        {"plugin:process|restart", "main", std::nullopt},
        {"plugin:updater|check", "other", std::unexpected(std::string("updater.check not allowed on window other"))},
        {"plugin:process|restart", "other", std::unexpected(std::string("process.restart not allowed on window other"))},
        {"plugin:dialog|open", "main", std::unexpected(std::string("no file dialog without a desktop"))},
        {"plugin:dialog|save", "other", std::unexpected(std::string("dialog.save not allowed on window other"))},
        {"plugin:dialog|message", "main", std::unexpected(std::string("plugin:dialog|message needs a text `message`"))},
    };
    for (const auto& c : cases) {
        RecordingWindows windows;
        EXPECT_EQ(call(c.name, c.caller, Json::object(), windows), c.expected) << c.name << " " << c.caller;
    }
}

TEST(PluginCommands, AWindowCallActsOnTheCallerUnlessALabelIsGiven) {
    RecordingWindows windows;
    call("plugin:window|hide", "main", Json::object(), windows);
    call("plugin:window|hide", "main", Json{{"label", "sftp-7"}}, windows);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"main hide", "sftp-7 hide"}));
}

}  // namespace
}  // namespace quorvane::app
