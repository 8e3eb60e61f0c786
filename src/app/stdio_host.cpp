#include "app/stdio_host.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/event_line.h"
#include "app/headless_desktop.h"
#include "app/page_request.h"
#include "app/setup.h"
#include "command/dispatcher.h"
#include "command/runtime.h"

namespace quorvane::app {
namespace {

class LineWriter final : public EventSink, public WindowControl {
public:
    explicit LineWriter(std::ostream& out) : out_(out) {}

    void write(const Json& line) { write_text(dump(line)); }

    void emit(std::string_view window, std::string_view event, const Json& payload) override {
        write_text(event_line(window, event, dump(payload)));
    }

    void emit_json_text(std::string_view window, std::string_view event, std::string payload) override {
        write_text(event_line(window, event, payload));
    }

    // No window exists here, so each request is shown to the test as an event.
    void request(std::string_view window, std::string_view op) override {
        emit(window, "window-op", Json{{"label", window}, {"op", op}});
    }

private:
    // Output bytes that are not UTF-8 must not end the host: they are replaced, not thrown on.
    static std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

    void write_text(const std::string& line) {
        std::lock_guard lock(mutex_);
        out_ << line << '\n';
        out_.flush();
    }

    std::ostream& out_;
    std::mutex mutex_;
};

// Nothing here is a window, so the page's window calls find none.
class NoWindows final : public platform::WindowPlugin {
public:
    command::Result window_command(std::string_view label, std::string_view, const Json&) override {
        return std::unexpected("window not found: " + std::string(label));
    }
};

Json answer(const Json& id, const command::Result& result) {
    Json line;
    line["id"] = id;
    if (result) line["ok"] = *result;
    else line["err"] = result.error();
    return line;
}

void handle_line(command::AppContext& app, LineWriter& writer, const std::string& line) {
    Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded() || !message.is_object()) {
        writer.write(answer(nullptr, std::unexpected(std::string("invalid request: not a JSON object"))));
        return;
    }
    Json id = message.contains("id") ? message["id"] : Json(nullptr);
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
        writer.write(answer(id, std::unexpected(std::string("invalid request: `cmd` must be a string"))));
        return;
    }
    command::Request request;
    request.command = cmd->get<std::string>();
    if (auto args = message.find("args"); args != message.end()) request.payload.json = std::move(*args);
    if (auto window = message.find("window"); window != message.end() && window->is_string()) {
        request.window = window->get<std::string>();
    }
    request.reply = [&writer, id](const command::Result& result) { writer.write(answer(id, result)); };
    NoWindows windows;
    answer_page_request(app, std::move(request), windows);
}

}  // namespace

int run_stdio_host(std::istream& in, std::ostream& out) {
    LineWriter writer(out);
    command::Runtime runtime;
    command::AppContext app = run_setup_hook(runtime, writer, writer);
    HeadlessDesktop desktop(writer);
    app.desktop = &desktop;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        handle_line(app, writer, line);
    }
    runtime.wait_idle();
    return 0;
}

}  // namespace quorvane::app
