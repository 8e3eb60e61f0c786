// quorvane-daemon: keeps local shells alive across restarts of the application and serves them on
// the daemon socket. Started by the application with no arguments, or at login with --autostart.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <iostream>
#include <string_view>

#include "command/identity.h"
#include "daemond/log.h"
#include "daemond/runtime_dir.h"
#include "daemond/server.h"
#include "proto/socket_path.h"
#include "util/os_error.h"

namespace {

constexpr std::string_view usage =
    "usage: quorvane-daemon [--autostart]\n"
    "       quorvane-daemon --help | --version\n"
    "\n"
    "Keeps the application's local shells running and serves them on the daemon socket.\n"
    "\n"
    "  --autostart  how the login entry starts it: the same service\n"
    "  --help       print this text\n"
    "  --version    print the version\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "quorvane-daemon " << command::product_version << "\n";
            return 0;
        }
        if (arg != "--autostart") {
            std::cerr << "quorvane-daemon: unknown argument \"" << arg << "\"\n"
                      << usage;
            return 2;
        }
    }
    // Its own session, so the terminal or desktop session that started it can end without it.
    (void)::setsid();
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);

    const auto dir = proto::daemon_runtime_dir();
    if (auto ready = daemond::prepare_runtime_dir(dir); !ready) {
        daemond::log_line(ready.error());
        return 1;
    }
    auto lock = daemond::take_instance_lock(dir);
    if (!lock) {
        daemond::log_line(lock.error());
        return 1;
    }
    if (!*lock) {
        daemond::log_line("already running");
        return 0;
    }
    const auto socket_path = proto::daemon_socket_path();
    auto listening = daemond::listen_at(socket_path);
    if (!listening) {
        daemond::log_line(listening.error());
        return 1;
    }

    boost::asio::io_context io(1);
    // The acceptor owns a descriptor of its own; the one here closes when `listening` goes.
    const int listener = ::fcntl(listening->get(), F_DUPFD_CLOEXEC, 0);
    if (listener < 0) {
        daemond::log_line("listen: " + util::last_os_error_text());
        return 1;
    }
    boost::asio::local::stream_protocol::acceptor acceptor(io, boost::asio::local::stream_protocol(), listener);
    {
        daemond::Server server(io, std::move(acceptor), socket_path);
        server.run();
    }
    std::error_code ignored;
    std::filesystem::remove(socket_path, ignored);
    return 0;
}
