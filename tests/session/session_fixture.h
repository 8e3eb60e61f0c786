#pragma once
// An application context with a real runtime and an event recorder, and a small session owner that
// records what reaches it through its input queue.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "command/runtime.h"
#include "session/session_input.h"
#include "command/app_context.h"
#include "session/session_manager.h"
#include "util/json.h"

namespace quorvane::test {

struct RecordedEvent {
    std::string window;
    std::string event;
    Json payload;
};

// Keeps every event; `on_event` runs first on the emitting thread, as a host would handle it.
class EventRecorder final : public EventSink, public WindowControl {
public:
    void emit(std::string_view window, std::string_view event, const Json& payload) override {
        if (on_event) on_event(event, payload);
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(window), std::string(event), payload});
    }
    void emit_json_text(std::string_view window, std::string_view event, std::string payload) override {
        {
            std::lock_guard lock(mutex_);
            raw_payloads_.push_back(payload);
        }
        emit(window, event, Json::parse(payload));  // throws on text that is not JSON
    }
    void request(std::string_view, std::string_view) override {}

    std::vector<RecordedEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<std::string> raw_payloads() {
        std::lock_guard lock(mutex_);
        return raw_payloads_;
    }

    // Set before any event is emitted.
    std::function<void(std::string_view, const Json&)> on_event;

private:
    std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    std::vector<std::string> raw_payloads_;
};

struct AppFixture {
    // Declared first so that it outlives the runtime's threads, which may still emit as they stop.
    EventRecorder recorder;
    command::Runtime runtime;
    command::AppContext app{runtime, recorder, recorder};
    std::shared_ptr<session::SessionManager> sessions = std::make_shared<session::SessionManager>();
};

// Reads a session's queue on the runtime until it ends, recording each message.
class TestOwner {
public:
    TestOwner(command::Runtime& runtime, session::InputReceiver receiver) : state_(std::make_shared<State>()) {
        boost::asio::co_spawn(runtime.io(), read(state_, std::move(receiver)), boost::asio::detached);
    }

    // Waits (with a hang guard) until `count` messages have come; returns them all.
    std::vector<session::SessionInput> wait_for_messages(std::size_t count) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->messages.size() >= count; });
        return state_->messages;
    }

    // Waits (with a hang guard) for the end of the queue; true when it came.
    bool wait_for_end() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->ended; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<session::SessionInput> messages;
        bool ended = false;
    };

    static boost::asio::awaitable<void> read(std::shared_ptr<State> state, session::InputReceiver receiver) {
        for (;;) {
            auto message = co_await receiver.receive();
            if (!message) break;
            std::lock_guard lock(state->mutex);
            state->messages.push_back(std::move(*message));
            state->changed.notify_all();
        }
        std::lock_guard lock(state->mutex);
        state->ended = true;
        state->changed.notify_all();
    }

    std::shared_ptr<State> state_;
};

}  // namespace quorvane::test
