// What a client can make the real daemon hold: memory for frames it only announces, a connection
// it never greets on, and log lines while descriptors run out.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "daemon/probe_client.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

// Resident memory of a process in bytes, from /proc.
std::size_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

// How many connections to the socket at `path` the process holds open: the sockets it accepted
// there, as /proc/net/unix lists them (connected, state 03, under the listener's path).
std::size_t accepted_connections(pid_t pid, const std::string& path) {
    std::set<std::string> accepted;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, bound;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> bound;
        if (state == "03" && bound == path) accepted.insert("socket:[" + inode + "]");
    }
    std::size_t held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        if (accepted.contains(std::filesystem::read_symlink(entry.path(), error).string())) ++held;
    }
    return held;
}

// The number a new descriptor of the process would get: a limit at it makes the next open fail.
rlim_t lowest_free_descriptor(pid_t pid) {
    std::set<rlim_t> used;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        used.insert(std::stoul(entry.path().filename().string()));
    }
    rlim_t n = 0;
    while (used.count(n)) ++n;
    return n;
}

// The six header bytes of a frame that announces `length` payload bytes and no session id.
std::string header_announcing(proto::FrameKind kind, std::uint32_t length) {
    std::string head(1, static_cast<char>(kind));
    for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>((length >> shift) & 0xff));
    head.push_back('\0');
    return head;
}

// Polls until the daemon has read everything the client sent; the guard only keeps a stuck
// daemon from hanging the test.
bool read_by_daemon(const ProbeClient& probe) {
    for (int i = 0; i < 500 && probe.unread_by_peer() > 0; ++i) std::this_thread::sleep_for(10ms);
    return probe.unread_by_peer() == 0;
}

std::size_t count_lines_with(const std::filesystem::path& file, std::string_view text) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

TEST(DaemonLimits, AnnouncedFramesTakeNoMemoryBeforeTheirBytesArrive) {
    TempHome home;
    DaemonProcess daemon;
    const std::size_t before = resident_bytes(daemon.pid());
    ASSERT_GT(before, 0u);

    constexpr int clients = 100;
    std::vector<std::unique_ptr<ProbeClient>> greeted, strangers;
    for (int i = 0; i < clients; ++i) {
        auto probe = std::make_unique<ProbeClient>(daemon.socket());
        probe->send("", proto::request::Hello{});
        ASSERT_TRUE(probe->wait<proto::event::Hello>());
        probe->send_raw(header_announcing(proto::FrameKind::input, proto::FRAME_PAYLOAD_CAP));
        greeted.push_back(std::move(probe));

        auto stranger = std::make_unique<ProbeClient>(daemon.socket());
        stranger->send_raw(header_announcing(proto::FrameKind::control, proto::FRAME_PAYLOAD_CAP));
        strangers.push_back(std::move(stranger));
    }
    for (const auto& probe : greeted) ASSERT_TRUE(read_by_daemon(*probe));
    // Nothing bigger than a greeting is taken from a client that has not greeted.
    for (const auto& stranger : strangers) EXPECT_TRUE(stranger->wait_closed());

    // Taking the announced lengths at their word would hold 800 MiB here.
    EXPECT_LT(resident_bytes(daemon.pid()), before + 32 * 1024 * 1024);

    // An announced frame still arrives whole once its bytes come, and the stream goes on after it.
    greeted[0]->send_raw(std::string(proto::FRAME_PAYLOAD_CAP, 'x'));
    greeted[0]->send("", proto::request::List{});
    EXPECT_TRUE(greeted[0]->wait<proto::event::Sessions>());
}

TEST(DaemonLimits, IdleSessionsTakeNoRingMemoryUpFront) {
    TempHome home;
    DaemonProcess daemon;
    ProbeClient probe(daemon.socket());
    ASSERT_FALSE(probe.greet_and_open("/bin/sh").empty());
    const std::size_t before = resident_bytes(daemon.pid());
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(probe.greet_and_open("/bin/sh").empty());
    // A ring filled at open would be 4 MiB each, 80 MiB in all.
    EXPECT_LT(resident_bytes(daemon.pid()) - before, 16u * 1024 * 1024);
}

// Busy panes behind one client that reads more slowly than they print: each may have a full
// window in flight, and together those pass the connection's base allowance.
TEST(DaemonLimits, AReadingClientOfManyBusySessionsIsNeverDropped) {
    TempHome home;
    DaemonProcess daemon;
    ProbeClient probe(daemon.socket());
    std::string content;
    for (int i = 0; content.size() < 7'000'000; ++i) content += "line-" + std::to_string(i) + " ";
    const auto file = home.root() / "big";
    std::ofstream(file) << content;

    constexpr int panes = 5;
    std::vector<std::string> ids;
    for (int i = 0; i < panes; ++i) {
        ids.push_back(probe.greet_and_open("/bin/sh"));
        ASSERT_FALSE(ids.back().empty());
    }
    for (const auto& id : ids) {
        probe.send(id, proto::request::Resize{200, 50});
        probe.send_input(id, "stty -echo; cat '" + file.string() + "'; echo; echo EN''D\n");
    }
    // Behind at first, as a page busy drawing is.
    std::this_thread::sleep_for(1500ms);

    std::map<std::string, std::size_t> acked;
    auto all_done = [&] {
        for (const auto& id : ids) {
            if (probe.output(id).find("END\r\n") == std::string::npos) return false;
        }
        return true;
    };
    while (!all_done()) {
        auto frame = probe.next_frame(30s);
        ASSERT_TRUE(frame) << "the daemon closed the connection or went quiet";
        if (frame->kind == proto::FrameKind::control) {
            auto event = proto::read_daemon_event(frame->payload);
            ASSERT_TRUE(event);
            ASSERT_FALSE(std::holds_alternative<proto::event::Closed>(*event)) << frame->session_id;
            continue;
        }
        // Acknowledged the way the application does: once 256 KiB are pending.
        const std::size_t seen = probe.output(frame->session_id).size();
        if (seen - acked[frame->session_id] >= 256 * 1024) {
            probe.send(frame->session_id, proto::request::Ack{seen - acked[frame->session_id]});
            acked[frame->session_id] = seen;
        }
    }
    for (const auto& id : ids) EXPECT_NE(probe.output(id).find(content), std::string::npos) << id;
}

TEST(DaemonLimits, AClientThatNeverGreetsIsClosed) {
    TempHome home;
    DaemonProcess daemon;
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"silent", ""},
        {"half a hello header", std::string("\x01\x1a\x00", 3)},
        {"a hello announced but not sent", header_announcing(proto::FrameKind::control, 26)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeClient probe(daemon.socket());
        ASSERT_TRUE(probe.connected());
        probe.send_raw(c.sent);
        EXPECT_TRUE(probe.wait_closed());
    }
    // A client that greets in time stays.
    ProbeClient greeted(daemon.socket());
    greeted.send("", proto::request::Hello{});
    ASSERT_TRUE(greeted.wait<proto::event::Hello>());
    EXPECT_FALSE(greeted.wait_closed(4s));
    greeted.send("", proto::request::List{});
    EXPECT_TRUE(greeted.wait<proto::event::Sessions>());
}

TEST(DaemonLimits, FailedAcceptsAreLoggedAtMostOnceASecond) {
    TempHome home;
    const auto log = home.root() / "daemon.log";
    DaemonProcess daemon({}, log);
    {
        ProbeClient probe(daemon.socket());
        probe.send("", proto::request::Hello{});
        ASSERT_TRUE(probe.wait<proto::event::Hello>());
        ASSERT_EQ(accepted_connections(daemon.pid(), daemon.socket().string()), 1u);
    }
    // The daemon closes its end of that connection once it sees it closed; until then the
    // descriptor counted free below would still be taken.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (accepted_connections(daemon.pid(), daemon.socket().string()) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(accepted_connections(daemon.pid(), daemon.socket().string()), 0u);
    // No descriptor left for the next client: every accept fails until the limit is raised again.
    rlimit old{};
    ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_NOFILE, nullptr, &old), 0);
    const rlimit tight{lowest_free_descriptor(daemon.pid()), old.rlim_max};
    ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    ProbeClient waiting(daemon.socket());
    ASSERT_TRUE(waiting.connected());
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_NOFILE, &old, nullptr), 0);

    // Retried every 100 ms, so a line per failure would be some 25 lines.
    const auto lines = count_lines_with(log, "accept failed");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 3u);
    waiting.send("", proto::request::Hello{});
    EXPECT_TRUE(waiting.wait<proto::event::Hello>());
}

}  // namespace
}  // namespace quorvane::test
