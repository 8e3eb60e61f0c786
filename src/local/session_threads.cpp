#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "command/app_context.h"
#include "command/runtime.h"
#include "local/detail/chunk_channel.h"
#include "local/detail/local_session.h"
#include "procs/procs.h"
#include "session/output_path.h"
#include "session/session_manager.h"

namespace quorvane::local::detail {
namespace {

constexpr std::size_t read_bytes = 65'536;
constexpr std::size_t output_chunks_max = 64;
constexpr std::size_t batch_bytes = 65'536;
constexpr auto batch_delay = std::chrono::milliseconds(5);

// Everything one shell's threads share. The input task owns it; its end job joins the threads
// before the last reference goes, so no thread outlives the pieces it uses. A shell whose task was
// dropped unfinished, as a runtime torn down mid-wait drops it, is ended and joined here instead:
// a thread destroyed while running would end the whole process.
struct LocalShell {
    command::AppContext& app;
    session::SessionManager& sessions;
    std::string id;
    local::UniqueFd master;
    local::Child child;
    local::WakeUp stop;  // ends a reader or writer the terminal would hold forever
    ChunkChannel output{output_chunks_max};
    ChunkChannel writes{0};
    std::shared_ptr<session::OutputFlow> flow = std::make_shared<session::OutputFlow>();
    std::atomic<bool> dead{false};
    std::atomic<bool> closed{false};
    std::thread reader, session, writer;

    LocalShell(command::AppContext& a, session::SessionManager& r, std::string i, local::UniqueFd m, local::Child c)
        : app(a), sessions(r), id(std::move(i)), master(std::move(m)), child(std::move(c)) {}
    ~LocalShell() { end(true); }
    LocalShell(const LocalShell&) = delete;
    LocalShell& operator=(const LocalShell&) = delete;

    // Blocks: ends the tree when `kill`, always waits for the shell, then lets the threads go and
    // waits for them. Once they are joined, later calls do nothing.
    void end(bool kill) {
        if (!reader.joinable() && !session.joinable() && !writer.joinable()) return;
        if (kill) {
            procs::kill_process_tree(child.pid());
            child.signal(SIGKILL);
        }
        child.wait();
        writes.close_sender();
        stop.signal();
        master.reset();
        for (auto* t : {&reader, &session, &writer}) {
            if (t->joinable()) t->join();
        }
    }
};

void read_output(LocalShell& s, local::UniqueFd fd) {
    std::vector<char> buffer(read_bytes);
    while (true) {
        auto n = local::read_some(fd.get(), buffer, s.stop);
        if (!n) {
            s.dead.exchange(true);
            break;
        }
        if (*n == 0 || !s.output.send(std::string(buffer.data(), *n))) break;
    }
    s.output.close_sender();
}

void serve_session(LocalShell& s) {
    while (auto first = s.output.receive()) {
        std::string batch = std::move(*first);
        auto deadline = std::chrono::steady_clock::now() + batch_delay;
        bool ended = false;
        while (batch.size() < batch_bytes) {
            std::string more;
            auto got = s.output.receive_until(deadline, more);
            if (got == ChunkChannel::Got::timeout) break;
            if (got == ChunkChannel::Got::ended) {
                ended = true;
                break;
            }
            batch += more;
        }
        session::session_output_push(s.app, s.id, batch);
        if (ended) break;  // the last batch is neither counted nor gated
        s.flow->add_pushed(batch.size());
        if (s.flow->unacked.load() >= session::CREDIT_HIGH) {
            boost::asio::co_spawn(s.app.runtime.io(), session::wait_output_credit(*s.flow), boost::asio::use_future).get();
        }
    }
    s.output.close_receiver();
    const char* reason = s.closed.load() ? "disconnected" : s.dead.load() ? "closed"
                                                                          : "eof";
    session::session_closed_emit(s.app, s.id, reason);
    s.sessions.remove_session(s.id);
}

void write_input(LocalShell& s, local::UniqueFd fd) {
    while (auto chunk = s.writes.receive()) {
        if (!local::write_all(fd.get(), *chunk, s.stop)) break;
    }
    s.writes.close_receiver();
}

boost::asio::awaitable<void> serve_input(std::shared_ptr<LocalShell> s, session::InputReceiver input) {
    while (auto message = co_await input.receive()) {
        if (auto* data = std::get_if<session::input::Data>(&*message)) {
            if (!s->writes.send(std::move(data->bytes))) break;
        } else if (auto* size = std::get_if<session::input::Resize>(&*message)) {
            (void)local::resize(s->master.get(), {static_cast<std::uint16_t>(size->rows), static_cast<std::uint16_t>(size->cols)});
        } else if (std::holds_alternative<session::input::Close>(*message)) {
            s->closed.exchange(true);
            break;
        }
    }
    forget_shell_pid(s->id);
    bool closed = s->closed.load();
    // On the blocking pool, as it waits for the shell and the threads.
    auto end = [s, closed] {
        s->end(closed);
        return 0;
    };
    co_await command::run_blocking(s->app.runtime, end);
}

}  // namespace

Launched start_session(command::AppContext& app, session::SessionManager& sessions, std::string id, StartedShell shell, std::optional<std::string> startup) {
    auto s = std::make_shared<LocalShell>(app, sessions, id, std::move(shell.master), std::move(shell.child));
    // The registry lowers the flow count on each acknowledgement, which is all the reader's gate
    // needs: the input task is not woken for them.
    auto [sender, receiver] = session::make_input_queue(session::AckMessages::dropped);
    // Queued before anything the pane sends, and written by the writer thread, so a long start-up
    // text neither blocks the launch nor overruns the terminal's input buffer.
    if (startup && !startup->empty()) s->writes.send(*startup + "\r\n");
    s->reader = std::thread(read_output, std::ref(*s), std::move(shell.reader));
    s->session = std::thread(serve_session, std::ref(*s));
    s->writer = std::thread(write_input, std::ref(*s), std::move(shell.writer));
    Launched launched{id, sender, s->flow};
    app.runtime.spawn(serve_input(s, std::move(receiver)));
    return launched;
}

}  // namespace quorvane::local::detail
