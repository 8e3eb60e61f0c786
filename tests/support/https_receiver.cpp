#include "support/https_receiver.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace quorvane::test {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_program(argv, "");
    if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.err);
}

void make_certificates(const std::filesystem::path& dir) {
    auto p = [&](const char* name) { return (dir / name).string(); };
    {
        std::ofstream ext(p("server.ext"));
        ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
    }
    const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"req", "-x509"};
    ca.insert(ca.end(), ec_key.begin(), ec_key.end());
    ca.insert(ca.end(), {"-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Quorvane test authority"});
    openssl(ca);
    std::vector<std::string> csr = {"req"};
    csr.insert(csr.end(), ec_key.begin(), ec_key.end());
    csr.insert(csr.end(), {"-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    openssl(csr);
    openssl({"x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
             "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext")});
}

}  // namespace

struct HttpsReceiver::Server {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::mutex mutex;
    Answer answer;
    std::vector<Received> received;
    std::thread thread;

    asio::awaitable<void> serve_one(tcp::socket socket) {
        asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
        std::string head;
        co_await asio::async_read_until(stream, asio::dynamic_buffer(head), "\r\n\r\n", asio::use_awaitable);
        Received r;
        std::istringstream lines(head.substr(0, head.find("\r\n\r\n")));
        std::string line;
        std::getline(lines, line);
        std::istringstream request_line(line);
        request_line >> r.method >> r.path;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            r.headers.emplace_back(line.substr(0, colon), value);
        }
        Answer a;
        {
            std::lock_guard lock(mutex);
            received.push_back(std::move(r));
            a = answer;
        }
        if (a.delay.count() > 0) {
            asio::steady_timer timer(io, a.delay);
            co_await timer.async_wait(asio::use_awaitable);
        }
        std::string reply = "HTTP/1.1 " + std::to_string(a.status) +
                            " Scripted\r\nContent-Type: application/json\r\n"
                            "Content-Length: " +
                            std::to_string(a.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& h : a.headers) reply += h + "\r\n";
        reply += "\r\n";
        co_await asio::async_write(stream, asio::buffer(reply), asio::use_awaitable);
        if (a.body_delay.count() > 0) {
            asio::steady_timer timer(io, a.body_delay);
            co_await timer.async_wait(asio::use_awaitable);
        }
        co_await asio::async_write(stream, asio::buffer(a.body), asio::use_awaitable);
        boost::system::error_code ignored;
        stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
            // A client that gives up mid-exchange ends only its own connection.
            asio::co_spawn(io, serve_one(std::move(socket)), asio::detached);
        }
    }
};

HttpsReceiver::HttpsReceiver() : HttpsReceiver(Answer{}) {}

HttpsReceiver::HttpsReceiver(Answer answer) : server_(std::make_unique<Server>()) {
    make_certificates(certs_.path());
    server_->answer = std::move(answer);
    server_->tls.use_certificate_chain_file((certs_.path() / "server.pem").string());
    server_->tls.use_private_key_file((certs_.path() / "server.key").string(), asio::ssl::context::pem);
    port_ = server_->acceptor.local_endpoint().port();
    asio::co_spawn(server_->io, server_->accept_loop(), asio::detached);
    server_->thread = std::thread([s = server_.get()] { s->io.run(); });
}

HttpsReceiver::~HttpsReceiver() {
    server_->io.stop();
    server_->thread.join();
}

void HttpsReceiver::answer(Answer a) {
    std::lock_guard lock(server_->mutex);
    server_->answer = std::move(a);
}

std::vector<HttpsReceiver::Received> HttpsReceiver::received() {
    std::lock_guard lock(server_->mutex);
    return server_->received;
}

}  // namespace quorvane::test
