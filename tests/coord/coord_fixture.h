#pragma once
// A registry on a real runtime with an event recorder, and the page's commands called by name
// through the command table, argument taking included.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "app/commands.h"
#include "coord/asker.h"
#include "coord/coord_state.h"
#include "coord/request_entry.h"
#include "session/session_fixture.h"

namespace quorvane::test {

struct CoordFixture : AppFixture {
    // The agent of the requests that `ask_as` starts, which a test may make go away.
    coord::Asker asker;

    // The commands by name; their SFTP and coordination rows are bound to registries of this table's own.
    app::CommandTable commands{nullptr, sessions};

    // The coordination state that the table's coordination rows are bound to.
    coord::CoordState& state() { return *commands.coord(); }

    command::Result call(const std::string& name, Json args = Json::object()) {
        const command::Command* cmd = commands.find(name);
        if (!cmd) return std::unexpected("no command " + name);
        const command::Payload payload{std::move(args)};
        const std::string window = "main";
        if (cmd->runs_inline()) return cmd->run(app, payload, window);
        return boost::asio::co_spawn(runtime.io(), cmd->start(app, payload, window), boost::asio::use_future).get();
    }

    // A request started on the runtime; its reply is read with `.get()`.
    std::future<Json> start(Json request) {
        return boost::asio::co_spawn(runtime.io(), coord::coord_process_request(app, *sessions, state(), std::move(request)),
                                     boost::asio::use_future);
    }

    Json request(Json request) { return start(std::move(request)).get(); }

    // A request of the agent `asker`.
    std::future<Json> ask_as(Json request) {
        return boost::asio::co_spawn(runtime.io(), coord::coord_process_request(app, *sessions, state(), std::move(request), asker),
                                     boost::asio::use_future);
    }

    // The payloads of `event` so far, waiting (hang guard) until there are at least `count`.
    std::vector<Json> payloads(const std::string& event, std::size_t count = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<Json> out;
            for (const auto& e : recorder.events()) {
                if (e.event == event) out.push_back(e.payload);
            }
            if (out.size() >= count || std::chrono::steady_clock::now() > deadline) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void add_pane(const std::string& id, const std::string& name, bool allowed, const std::string& cwd = "") {
        state().panes.with([&](auto& panes) { panes[id] = coord::CoordPane{id, name, cwd, "idle", "local", false, allowed}; });
    }
};

}  // namespace quorvane::test
