#include "ssh/detail/shell_tasks.h"

#include <algorithm>

#include "command/app_context.h"
#include "session/output_path.h"
#include "session/session_manager.h"

namespace quorvane::ssh::detail {

boost::asio::awaitable<void> ssh_channel_control(std::shared_ptr<ShellStream> stream, session::InputReceiver input) {
    while (auto message = co_await input.receive()) {
        if (auto* data = std::get_if<session::input::Data>(&*message)) {
            if (!stream->request(ShellWrite{std::move(data->bytes)})) break;
        } else if (auto* size = std::get_if<session::input::Resize>(&*message)) {
            stream->request(ShellResize{size->cols, size->rows});
        } else if (std::holds_alternative<session::input::Close>(*message)) {
            stream->raise_disconnect();
            stream->request(ShellClose{});
            break;
        }
    }
}

boost::asio::awaitable<void> ssh_channel_reader(std::unique_ptr<ReaderState> state) {
    using Clock = std::chrono::steady_clock;
    auto& s = *state;
    std::string pending;
    pending.reserve(batch_bytes_limit + 1);
    Clock::time_point batch_started;
    std::string reason = "closed";

    auto flush = [&] {
        session::session_output_push(s.app, s.session_id, pending);
        s.flow->add_pushed(pending.size());
        pending.clear();
    };

    bool quiet = false;  // the last wait for more ended with none
    for (;;) {
        // Registered before looking, so output that lands in between still wakes it.
        session::WakeSignal::Waiter waiter(pending.empty() ? s.stream->changed : s.stream->filled);
        const auto before = pending.size();
        auto taken = s.stream->take(pending, batch_bytes_limit);
        if (taken.disconnect) {
            reason = "disconnected";
            break;
        }
        const bool got_message = pending.size() > before;
        if (got_message) {
            quiet = false;
            if (before == 0) batch_started = Clock::now();
            const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - batch_started);
            if (pending.size() > batch_bytes_limit || age >= batch_age_limit) {
                flush();
                // While the page holds back its acknowledgements the channel is not read: the
                // owner thread stops once its read-ahead is full, and the server is held back.
                co_await session::wait_output_credit(*s.flow);
            }
            continue;
        }
        if (taken.ended) {
            reason = *taken.ended;
            break;
        }
        if (pending.empty()) {
            co_await waiter.wait();
        } else if (quiet) {
            flush();
            co_await session::wait_output_credit(*s.flow);
        } else {
            // Output that came meanwhile is looked at when the wait ends, which is never later
            // than the batch's age limit.
            const auto until_old = batch_started + batch_age_limit - Clock::now();
            quiet = !co_await waiter.wait_for(std::min<Clock::duration>(batch_quiet_limit, until_old));
        }
    }

    // The last batch is neither counted nor gated.
    if (!pending.empty()) session::session_output_push(s.app, s.session_id, pending);
    s.stream->stop_input();
    for (auto& f : s.forwards) f->stop();
    session::session_closed_emit(s.app, s.session_id, reason);
    s.sessions.remove_session(s.session_id);
    // The channel first, then the jumps (taking down a tunnelled connection), then the handle.
    s.stream.reset();
    s.connection.jumps.clear();
    s.connection.handle.reset();
}

}  // namespace quorvane::ssh::detail
