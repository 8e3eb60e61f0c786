// The terminal output path against its floor. Pushes 256 MiB in 64 KiB chunks through
// session_output_push (log lookup, ring, Base64, "ssh-data" payload) into a host that, like the
// window host, queues each event for its own thread; that thread encodes it with the window-less
// host's event encoder and acknowledges the chunk at once, as the page would. The reader counts and
// gates its output as a real session reader does, so the rate is that of the whole pipeline. The
// baseline only Base64-encodes the same bytes. Prints the median rate of each over alternating
// rounds, the machine's load, and output path ÷ baseline.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "app/event_line.h"
#include "app/setup.h"
#include "app/commands.h"
#include "command/runtime.h"
#include "session/output_flow.h"
#include "session/output_path.h"
#include "session/session_manager.h"
#include "rounds/rounds.h"
#include "util/base64.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr std::size_t chunk_bytes = 64 * 1024;
constexpr std::size_t total_bytes = 256u * 1024 * 1024;
constexpr std::size_t chunk_count = total_bytes / chunk_bytes;
constexpr int rounds = 5;
const std::string session_id = "bench-session";

// Printable text with line ends, as a busy build log would be, in a few distinct chunks.
std::vector<std::string> make_chunks() {
    std::mt19937 random(42);
    std::vector<std::string> chunks(16);
    for (auto& chunk : chunks) {
        chunk.resize(chunk_bytes);
        for (auto& c : chunk) {
            auto r = random() % 64;
            c = r == 0 ? '\n' : static_cast<char>(' ' + random() % 95);
        }
    }
    return chunks;
}

// The host and the page: takes the queued events in batches on its own thread, encodes each and
// acknowledges its chunk at once. It polls rather than sleeps, so that the rate measured is the
// output path's and not the cost of waking a thread per chunk.
class AcknowledgingPage final : public EventSink, public WindowControl {
public:
    explicit AcknowledgingPage(std::size_t& sink) : sink_(sink), thread_([this] { consume(); }) {}
    ~AcknowledgingPage() override {
        stopping_ = true;
        thread_.join();
    }

    void attach(session::SessionManager& sessions) { sessions_ = &sessions; }

    void emit(std::string_view, std::string_view, const Json&) override {}
    void emit_json_text(std::string_view, std::string_view, std::string payload) override {
        std::lock_guard lock(mutex_);
        payloads_.push_back(std::move(payload));
    }
    void request(std::string_view, std::string_view) override {}

private:
    void consume() {
        std::deque<std::string> batch;
        while (!stopping_) {
            {
                std::lock_guard lock(mutex_);
                batch.swap(payloads_);
            }
            if (batch.empty()) {
                std::this_thread::yield();
                continue;
            }
            for (auto& payload : batch) {
                sink_ += app::event_line("main", "ssh-data", payload).size();
                if (auto* sessions = sessions_.load()) sessions->acknowledge_output(session_id, chunk_bytes);
            }
            batch.clear();
        }
    }

    std::size_t& sink_;
    std::atomic<session::SessionManager*> sessions_ = nullptr;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::deque<std::string> payloads_;
    std::thread thread_;
};

boost::asio::awaitable<void> read_all(command::AppContext& app, session::OutputFlow& flow,
                                      const std::vector<std::string>& chunks) {
    for (std::size_t i = 0; i < chunk_count; ++i) {
        const auto& chunk = chunks[i % chunks.size()];
        session::session_output_push(app, session_id, chunk);
        flow.add_pushed(chunk.size());
        co_await session::wait_output_credit(flow);
    }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double output_path_seconds(const std::vector<std::string>& chunks) {
    std::size_t consumed = 0;
    command::Runtime runtime;
    AcknowledgingPage page(consumed);
    const app::CommandTable commands;
    auto app = app::run_setup_hook(runtime, page, page, commands);
    page.attach(*commands.sessions());
    auto flow = std::make_shared<session::OutputFlow>();
    auto [sender, receiver] = session::make_input_queue();
    commands.sessions()->register_session(session_id, flow, std::move(sender));

    auto start = Clock::now();
    boost::asio::co_spawn(runtime.io(), read_all(app, *flow, chunks), boost::asio::use_future).get();
    double elapsed = seconds_since(start);
    session::session_closed_emit(app, session_id, "eof");
    commands.sessions()->remove_session(session_id);
    return elapsed;
}

double base64_seconds(const std::vector<std::string>& chunks) {
    std::size_t sink = 0;
    auto start = Clock::now();
    for (std::size_t i = 0; i < chunk_count; ++i) sink += util::base64_encode(chunks[i % chunks.size()]).size();
    double elapsed = seconds_since(start);
    if (sink == 0) std::puts("");
    return elapsed;
}

}  // namespace

int main() {
    auto chunks = make_chunks();
    std::vector<double> path, base64;
    for (int round = 0; round < rounds; ++round) {
        base64.push_back(base64_seconds(chunks));
        path.push_back(output_path_seconds(chunks));
    }
    const double mib = double(total_bytes) / (1024 * 1024);
    const double path_s = bench::median(path), base64_s = bench::median(base64);
    bench::print_load();
    std::printf("output path: %.1f MiB/s (median of %d)\n", mib / path_s, rounds);
    std::printf("base64 only: %.1f MiB/s (median of %d)\n", mib / base64_s, rounds);
    std::printf("ratio: %.2f\n", base64_s / path_s);
    return 0;
}
