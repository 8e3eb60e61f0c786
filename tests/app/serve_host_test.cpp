// The test host as the real program: its token, Origin and Host checks, commands and events over
// the WebSocket, and the single-instance hand-over that reaches its page.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

struct ServeHost {
    // `launcher` runs the host, e.g. prlimit with its arguments; none by default.
    explicit ServeHost(std::vector<std::string> args, std::vector<std::string> launcher = {})
        : program(with_serve(std::move(args), std::move(launcher)), {"DISPLAY=", "WAYLAND_DISPLAY="}) {
        auto line = program.wait_for_line("http://127.0.0.1:", 20s);
        if (!line) throw std::runtime_error("no address printed");
        auto colon = line->rfind(':');
        port = line->substr(colon + 1, line->find('/', colon) - colon - 1);
        token = line->substr(line->find("token=") + 6);
    }
    static std::vector<std::string> with_serve(std::vector<std::string> args, std::vector<std::string> launcher) {
        args.insert(args.begin(), {build::quorvane(), "--serve"});
        args.insert(args.begin(), launcher.begin(), launcher.end());
        return args;
    }
    BackgroundProgram program;
    std::string port;
    std::string token;
};

int http_status(const ServeHost& host, const std::string& target, const std::string& host_header = "") {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(std::stoi(host.port))));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, host_header.empty() ? "127.0.0.1:" + host.port : host_header);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return int(response.result_int());
}

struct Socket {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
};

// Upgrades with the given token and Origin; the error of the handshake when it is refused.
beast::error_code open_socket(Socket& s, const ServeHost& host, const std::string& token, const std::string& origin) {
    tcp::resolver resolver(s.io);
    asio::connect(s.ws.next_layer(), resolver.resolve("127.0.0.1", host.port));
    s.ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
        if (!origin.empty()) r.set(http::field::origin, origin);
    }));
    beast::error_code ec;
    s.ws.handshake("127.0.0.1:" + host.port, "/ws?token=" + token + "&window=main", ec);
    return ec;
}

Json read_json(Socket& s) {
    beast::flat_buffer buffer;
    s.ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
}

TEST(ServeHost, ThePageNeedsTheTokenAndThisHostsName) {
    TempHome home;
    ServeHost host({"--multi"});
    EXPECT_EQ(http_status(host, "/"), 403);
    EXPECT_EQ(http_status(host, "/?token=" + std::string(64, '0')), 403);
    EXPECT_EQ(http_status(host, "/?token=" + host.token), 200);
    EXPECT_EQ(http_status(host, "/any/route?token=" + host.token), 200);  // the page answers every path
    // A foreign name that happens to resolve here (DNS rebinding) is refused even with the token.
    EXPECT_EQ(http_status(host, "/?token=" + host.token, "evil.example:" + host.port), 403);
}

TEST(ServeHost, TheWebSocketNeedsTheTokenAndTheHostsOwnOrigin) {
    TempHome home;
    ServeHost host({"--multi"});
    std::string own = "http://127.0.0.1:" + host.port;
    const struct {
        std::string token, origin;
        bool opens;
    } cases[] = {
        {host.token, own, true},
        {host.token, "http://localhost:" + host.port, true},
        {std::string(64, 'f'), own, false},
        {"", own, false},
        {host.token, "http://evil.example", false},
        {host.token, "http://127.0.0.1:1", false},
        {host.token, "", false},
    };
    for (const auto& c : cases) {
        Socket s;
        EXPECT_EQ(!open_socket(s, host, c.token, c.origin), c.opens) << c.token << " " << c.origin;
    }
}

TEST(ServeHost, CommandsAnswerAndALaterLaunchReachesThePage) {
    TempHome home;
    TempDir launch_dir;
    ServeHost host({"--cwd", "/tmp/first"});
    Socket s;
    ASSERT_FALSE(open_socket(s, host, host.token, "http://127.0.0.1:" + host.port));
    s.ws.write(asio::buffer(std::string(R"({"id":1,"cmd":"take_initial_cwd","args":{}})")));
    EXPECT_EQ(read_json(s), Json::parse(R"({"id":1,"ok":"/tmp/first"})"));
    s.ws.write(asio::buffer(std::string(R"({"id":2,"cmd":"no_such","args":{}})")));
    EXPECT_EQ(read_json(s), Json::parse(R"({"id":2,"err":"Command no_such not found"})"));
    s.ws.write(asio::buffer(std::string(R"({"id":3,"cmd":"plugin:window|is_visible","args":{}})")));
    EXPECT_EQ(read_json(s), Json::parse(R"({"id":3,"ok":true})"));
    // The page's copy and paste reach a clipboard of the host's own.
    s.ws.write(asio::buffer(std::string(R"({"id":4,"cmd":"plugin:clipboard-manager|write_text","args":{"text":"ls -la"}})")));
    EXPECT_EQ(read_json(s), Json::parse(R"({"id":4,"ok":null})"));
    s.ws.write(asio::buffer(std::string(R"({"id":5,"cmd":"plugin:clipboard-manager|read_text","args":{}})")));
    EXPECT_EQ(read_json(s), Json::parse(R"({"id":5,"ok":"ls -la"})"));

    auto second = run_program({build::quorvane(), "--cwd", "/tmp/x"}, "", 10s);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(read_json(s), Json::parse(R"({"event":"open-cwd","payload":"/tmp/x"})"));

    // A relative folder is the later launch's own: resolved against its working folder.
    auto relative = run_program({"/bin/sh", "-c", "cd '" + launch_dir.path().string() + "' && exec '" + std::string(build::quorvane()) + "' --cwd sub/dir"},
                                "", 10s);
    EXPECT_EQ(relative.exit_code, 0) << relative.err;
    EXPECT_EQ(read_json(s)["payload"], (launch_dir.path() / "sub/dir").string());

    // Without a folder nothing reaches the page; --multi runs an instance of its own.
    EXPECT_EQ(run_program({build::quorvane()}, "", 10s).exit_code, 0);
    ServeHost other({"--multi"});
    EXPECT_NE(other.port, host.port);
}

TEST(ServeHost, ADeepOrNonScalarIdIsAnsweredWithANullIdAndTheSocketGoesOn) {
    TempHome home;
    ServeHost host({"--multi", "--cwd", "/srv"});
    Socket s;
    ASSERT_FALSE(open_socket(s, host, host.token, "http://127.0.0.1:" + host.port));
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    const struct {
        std::string message;
        Json answer;
    } cases[] = {
        {"{\"id\":" + deep + ",\"cmd\":\"take_initial_cwd\"}",
         {{"id", nullptr}, {"err", "invalid request: recursion limit exceeded at line 1 column 134"}}},
        {R"({"id":{"a":[1]},"cmd":"take_initial_cwd"})",
         {{"id", nullptr}, {"err", "invalid request: `id` must be a number, a string or null"}}},
        {"not json", {{"id", nullptr}, {"err",
                                        "invalid request: parse error at line 1, column 2: syntax error while "
                                        "parsing value - invalid literal; last read: 'no'"}}},
        {R"({"id":"a","cmd":"take_initial_cwd","args":{}})", {{"id", "a"}, {"ok", "/srv"}}},
    };
    for (const auto& c : cases) {
        s.ws.write(asio::buffer(c.message));
        EXPECT_EQ(read_json(s), c.answer);
    }
}

constexpr int limited_descriptors = 64;

std::vector<std::string> descriptor_limit() {
    return {"/usr/bin/prlimit", "--nofile=" + std::to_string(limited_descriptors) + ":" + std::to_string(limited_descriptors), "--"};
}

// The processor time a process has used so far, user and system.
std::chrono::duration<double> cpu_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return std::chrono::duration<double>(double(utime + stime) / double(::sysconf(_SC_CLK_TCK)));
}

int descriptors_open(pid_t pid) {
    auto dir = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd");
    return int(std::distance(dir, std::filesystem::directory_iterator()));
}

// A TCP connection that says nothing; the kernel completes it even when the host never accepts it.
int silent_connection(const ServeHost& host) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(std::stoi(host.port)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

struct Descriptors {
    std::vector<int> fds;
    ~Descriptors() {
        for (int fd : fds) ::close(fd);
    }
};

TEST(ServeHostLimits, OutOfDescriptorsTheAcceptLoopPausesInsteadOfSpinning) {
    TempHome home;
    ServeHost host({"--multi"}, descriptor_limit());
    const pid_t pid = host.program.pid();
    // Page sockets with the token are never given up, so every descriptor stays taken.
    std::vector<std::unique_ptr<Socket>> pages;
    while (descriptors_open(pid) < limited_descriptors) {
        pages.push_back(std::make_unique<Socket>());
        ASSERT_FALSE(open_socket(*pages.back(), host, host.token, "http://127.0.0.1:" + host.port));
    }
    Descriptors waiting;
    for (int i = 0; i < 4; ++i) waiting.fds.push_back(silent_connection(host));
    const auto before = cpu_time(pid);
    std::this_thread::sleep_for(2s);
    // A spinning loop takes a whole core, 2 s here; pausing between attempts takes next to nothing.
    EXPECT_LT(cpu_time(pid) - before, std::chrono::duration<double>(0.5));
    // The host still serves the pages it has.
    pages.front()->ws.write(asio::buffer(std::string(R"({"id":1,"cmd":"no_such","args":{}})")));
    EXPECT_EQ(read_json(*pages.front()), Json::parse(R"({"id":1,"err":"Command no_such not found"})"));
}

TEST(ServeHostLimits, IdleConnectionsWithoutTheTokenGiveWayToThePage) {
    TempHome home;
    ServeHost host({"--multi"}, descriptor_limit());
    Descriptors idle;
    for (int i = 0; i < 2 * limited_descriptors; ++i) idle.fds.push_back(silent_connection(host));
    Socket page;
    tcp::resolver resolver(page.io);
    asio::connect(page.ws.next_layer(), resolver.resolve("127.0.0.1", host.port));
    page.ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& r) { r.set(http::field::origin, "http://127.0.0.1:" + host.port); }));
    auto handshake = std::async(std::launch::async, [&] {
        beast::error_code ec;
        page.ws.handshake("127.0.0.1:" + host.port, "/ws?token=" + host.token + "&window=main", ec);
        return ec;
    });
    // The idle connections' own 30-second limit frees descriptors too, in the end: the page must get
    // in well before it, as soon as the host gives the idle ones up.
    ASSERT_EQ(handshake.wait_for(10s), std::future_status::ready) << "the page was not let in";
    auto ec = handshake.get();
    ASSERT_FALSE(ec) << ec.message();
    page.ws.write(asio::buffer(std::string(R"({"id":1,"cmd":"no_such","args":{}})")));
    EXPECT_EQ(read_json(page), Json::parse(R"({"id":1,"err":"Command no_such not found"})"));
}

TEST(ServeHost, QuittingEndsItsOwnShellsAndExitsCleanly) {
    TempHome home;
    ServeHost host({"--multi"});
    Socket s;
    ASSERT_FALSE(open_socket(s, host, host.token, "http://127.0.0.1:" + host.port));
    s.ws.write(asio::buffer(std::string(R"({"id":1,"cmd":"local_connect","args":{"params":{"shell":"/bin/sh"}}})")));
    Json answer = read_json(s);
    while (!answer.contains("id")) answer = read_json(s);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const std::string id = answer["ok"].get<std::string>();
    // The shell announces its pid; the page must hear nothing of the quit that ends it.
    s.ws.write(asio::buffer(Json{{"id", 2}, {"cmd", "ssh_send"}, {"args", {{"sessionId", id}, {"b64", "ZWNobyBQSUQ9JCQK"}}}}.dump()));
    pid_t shell = 0;
    std::string output;
    for (int i = 0; i < 500 && shell == 0; ++i) {
        Json m = read_json(s);
        if (m.value("event", "") != "ssh-data") continue;
        output += *util::base64_decode(m["payload"]["b64"].get<std::string>());
        // The echo of the typed line holds "PID=$$"; only the shell's answer has digits after it.
        for (auto p = output.find("PID="); p != std::string::npos && shell == 0; p = output.find("PID=", p + 1)) {
            if (std::isdigit(static_cast<unsigned char>(output[p + 4]))) shell = pid_t(std::stol(output.substr(p + 4)));
        }
    }
    ASSERT_GT(shell, 0);
    EXPECT_EQ(host.program.stop(), 0);
    EXPECT_NE(::kill(shell, 0), 0) << "the shell outlived the quit";
    for (const auto& line : host.program.lines()) EXPECT_EQ(line.find("terminate called"), std::string::npos) << line;
}

// Shells still being opened when the quit comes: each must be ended by the quit like the others,
// not abandoned to the teardown with its threads running.
TEST(ServeHost, QuittingWhileShellsAreOpeningExitsCleanly) {
    TempHome home;
    ServeHost host({"--multi"});
    Socket s;
    ASSERT_FALSE(open_socket(s, host, host.token, "http://127.0.0.1:" + host.port));
    for (int id = 1; id <= 20; ++id) {
        s.ws.write(asio::buffer(Json{{"id", id}, {"cmd", "local_connect"}, {"args", {{"params", {{"shell", "/bin/sh"}}}}}}.dump()));
    }
    EXPECT_EQ(host.program.stop(), 0);
    for (const auto& line : host.program.lines()) EXPECT_EQ(line.find("terminate called"), std::string::npos) << line;
}

}  // namespace
}  // namespace quorvane::test
