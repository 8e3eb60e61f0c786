#include "app/stdio_host.h"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/event_line.h"
#include "app/headless_desktop.h"
#include "app/host_request.h"
#include "app/page_request.h"
#include "app/requests_in_flight.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "command/dispatcher.h"
#include "command/runtime.h"
#include "util/json_dump.h"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;

// At the end of input the requests still running get this long before the sessions end: one may
// wait on an answer (a coordination wait, an approval) that nobody is left to give.
constexpr auto requests_ending_limit = 5s;

class LineWriter final : public EventSink, public WindowControl {
public:
    explicit LineWriter(std::ostream& out) : out_(out) {}

    void write(const Json& line) { write_text(util::json_dump(line)); }

    void emit(std::string_view window, std::string_view event, const Json& payload) override {
        write_text(event_line(window, event, util::json_dump(payload)));
    }

    void emit_json_text(std::string_view window, std::string_view event, std::string payload) override {
        write_text(event_line(window, event, payload));
    }

    // No window exists here, so each request is shown to the test as an event.
    void request(std::string_view window, std::string_view op) override {
        emit(window, "window-op", Json{{"label", window}, {"op", op}});
    }

private:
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

void handle_line(command::AppContext& app, const CommandTable& commands, LineWriter& writer, RequestsInFlight& in_flight, std::string_view line) {
    auto read = read_host_request(line);
    if (!read) {
        writer.write(answer(read.error().id, std::unexpected(std::move(read.error().text))));
        return;
    }
    command::Request request;
    request.command = std::move(read->command);
    request.payload = std::move(read->payload);
    if (read->window) request.window = std::move(*read->window);
    auto ticket = in_flight.take();
    if (!ticket) return;
    request.reply = [&writer, id = std::move(read->id), ticket = std::move(ticket)](const command::Result& result) {
        writer.write(answer(id, result));
    };
    NoWindows windows;
    answer_page_request(app, commands, std::move(request), windows);
}

}  // namespace

int run_stdio_host(std::istream& in, std::ostream& out) {
    LineWriter writer(out);
    // Outlives the runtime, whose teardown drops whatever requests it still holds.
    RequestsInFlight in_flight;
    command::Runtime runtime;
    HeadlessDesktop desktop(writer);
    const CommandTable commands(&desktop);
    command::AppContext app = run_setup_hook(runtime, writer, writer, commands);
    // Reading a line must never wait for output: a tied output stream is flushed before each read,
    // and that flush waits for the output lock, which a worker holds while it is stuck writing to a
    // peer that does not read until it has written its whole request.
    in.tie(nullptr);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        handle_line(app, commands, writer, in_flight, line);
    }
    (void)in_flight.close_and_wait_for(requests_ending_limit);
    end_sessions_before_exit(app, *commands.sessions());
    runtime.stop();
    return 0;
}

}  // namespace quorvane::app
