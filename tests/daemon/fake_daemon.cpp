/*
 * Listens on the daemon's socket and plays the daemon's part from a thread of its own. The
 * constructor binds the socket and starts serve(), which accepts one client at a time, decodes its
 * frames, records each one, wakes waiting tests and then hands readable requests to the callback.
 * One mutex guards the client descriptor and the writes to it, another the record and the
 * connection count; the callback runs with neither held, so it may send or query. The destructor
 * stops the thread through a pipe before closing what it polls.
 */
#include "daemon/fake_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "proto/socket_path.h"

namespace quorvane::test {

FakeDaemon::FakeDaemon(OnRequest on_request) : on_request_(std::move(on_request)) {
    const auto path = proto::daemon_socket_path();
    std::filesystem::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0700);
    // A socket file left behind would make bind fail, even with nobody listening on it.
    std::filesystem::remove(path);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
        throw std::runtime_error("fake daemon cannot listen at " + path.string());
    }
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Started last, because serve() polls the listener and the pipe from its first step.
    thread_ = std::thread([this] { serve(); });
}

FakeDaemon::~FakeDaemon() {
    (void)!::write(stop_pipe_[1], "x", 1);
    // The byte in the stop pipe is never read, so it stays visible to the poll inside a connection
    // and then to the outer one. The descriptors are closed only after the join, when nothing
    // polls them any more.
    thread_.join();
    drop_client();
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
    std::error_code ignored;
    // The error_code form does not throw when removal fails, which matters in a destructor.
    std::filesystem::remove(proto::daemon_socket_path(), ignored);
}

void FakeDaemon::greet(FakeDaemon& d, const std::string&, const proto::DaemonRequest& r) {
    if (std::holds_alternative<proto::request::Hello>(r)) d.send_event("", proto::event::Hello{2, 4242});
}

void FakeDaemon::write_all(std::string_view bytes) {
    // Held for the whole message, so frames sent by the test and by the callback cannot mix on the
    // stream.
    std::lock_guard lock(write_mutex_);
    while (!bytes.empty() && client_ >= 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
        // into an error return instead of a signal that would end the test program.
        const ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void FakeDaemon::send_event(const std::string& session_id, const proto::Event& event) {
    write_all(*proto::encode_frame({proto::FrameKind::control, session_id, proto::serialize_daemon_event(event)}));
}

void FakeDaemon::send_output(const std::string& session_id, std::string_view bytes) {
    write_all(*proto::encode_frame({proto::FrameKind::output, session_id, std::string(bytes)}));
}

void FakeDaemon::send_raw(std::string_view bytes) { write_all(bytes); }

void FakeDaemon::drop_client() {
    std::lock_guard lock(write_mutex_);
    // shutdown wakes the serving thread's poll; it closes the descriptor itself.
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
}

std::vector<FakeDaemon::Received> FakeDaemon::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

int FakeDaemon::connections() {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakeDaemon::wait_for(const std::function<bool(const Received&)>& match, std::chrono::milliseconds guard) {
    std::unique_lock lock(mutex_);
    // Looks through everything recorded so far, so a frame that came before the call counts too.
    // `match` runs with mutex_ held and must not call received() or connections().
    return changed_.wait_for(lock, guard, [&] {
        for (const auto& r : received_) {
            if (match(r)) return true;
        }
        return false;
    });
}

void FakeDaemon::serve() {
    for (;;) {
        pollfd wait[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(wait, 2, -1) < 0) continue;
        if (wait[1].revents) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(write_mutex_);
            client_ = fd;
        }
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        // New for each connection, so half a frame from one client cannot run into the next
        // client's stream.
        proto::FrameDecoder decoder;
        bool open = true;
        while (open) {
            pollfd in[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(in, 2, -1) < 0) continue;
            if (in[1].revents) open = false;
            if (!open) break;
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            for (;;) {
                auto next = decoder.next();
                // An empty outer result ends the connection; an empty inner one only means that
                // more bytes are needed, so reading goes on.
                if (!next || !*next) {
                    if (!next) open = false;
                    break;
                }
                proto::Frame frame = std::move(**next);
                Received r{frame.kind, frame.session_id, std::nullopt, frame.payload};
                if (frame.kind == proto::FrameKind::control) {
                    // A control frame that cannot be read is still recorded, with no request in
                    // it, and does not reach the callback.
                    if (auto request = proto::read_daemon_request(frame.payload)) r.request = *request;
                }
                {
                    std::lock_guard lock(mutex_);
                    received_.push_back(r);
                }
                changed_.notify_all();
                if (r.request && on_request_) on_request_(*this, r.session_id, *r.request);
            }
        }
        // Closing and resetting under the write lock keeps a sender from using a descriptor number
        // that has been closed and perhaps given out again.
        std::lock_guard lock(write_mutex_);
        ::close(fd);
        client_ = -1;
    }
}

}  // namespace quorvane::test
