#pragma once
// A stand-in for the daemon program on the daemon socket, for the cases the real one never shows:
// a wrong greeting, a slow answer, a connection that drops. It serves one client at a time on its
// own thread; `on_request` answers (or not) each request that arrives.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "proto/frame.h"
#include "proto/messages.h"

namespace quorvane::test {

using namespace std::chrono_literals;

class FakeDaemon {
public:
    struct Received {
        proto::FrameKind kind;
        std::string session_id;
        std::optional<proto::DaemonRequest> request;  // control frames
        std::string payload;                          // input frames
    };
    // Runs on the fake's thread for each control frame, after it is recorded.
    using OnRequest = std::function<void(FakeDaemon&, const std::string& session_id, const proto::DaemonRequest&)>;

    // Listens at the daemon socket of the test's runtime folder (made when missing).
    explicit FakeDaemon(OnRequest on_request);
    ~FakeDaemon();
    FakeDaemon(const FakeDaemon&) = delete;
    FakeDaemon& operator=(const FakeDaemon&) = delete;

    // To the client connected now; called from `on_request` or from the test.
    void send_event(const std::string& session_id, const proto::Event& event);
    void send_output(const std::string& session_id, std::string_view bytes);
    void send_raw(std::string_view bytes);
    // Ends the current connection, as a daemon that died would.
    void drop_client();

    std::vector<Received> received();
    // Waits (hang guard) until a frame matching `match` has arrived; true when it did.
    bool wait_for(const std::function<bool(const Received&)>& match, std::chrono::milliseconds guard = 20s);
    int connections();

    // The usual answer to hello: version 2 and a pid.
    static void greet(FakeDaemon& d, const std::string&, const proto::DaemonRequest& r);

private:
    void serve();
    void write_all(std::string_view bytes);

    OnRequest on_request_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::mutex write_mutex_;
    int client_ = -1;  // guarded by write_mutex_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    int connections_ = 0;
    std::thread thread_;
};

template <class R>
bool is_request(const FakeDaemon::Received& r) {
    return r.request && std::holds_alternative<R>(*r.request);
}

}  // namespace quorvane::test
