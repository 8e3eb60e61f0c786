// Requests of the remote bridge run only when the key on the pane's own host signs them: checked
// against a real sshd, whose SFTP server the key is read through.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "coord/bridge_key.h"
#include "coord_fixture.h"
#include "ssh/live_connections.h"
#include "ssh/shell_rig.h"
#include "ssh/ssh.h"
#include "support/build_paths.h"
#include "support/run_program.h"
#include "support/sshd_fixture.h"
#include "util/base64.h"

namespace quorvane::coord {
namespace {

namespace fs = std::filesystem;

const std::string key_a(64, 'a');
const std::string key_b = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void write_file(const fs::path& p, const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(p, mode);
}

// A host with a saved-server session on it, and the bridge's folder there.
struct BridgeHost {
    test::TempHome home;
    test::Sshd sshd;
    test::CoordFixture f;
    ssh::SshConnection connection;
    fs::path folder;

    // False, with the test failed, when the host cannot be reached.
    bool open() {
        test::trust_sshd(sshd);
        auto connected = boost::asio::co_spawn(f.runtime.io(), ssh::ssh_connect_with_timeout(test::key_login(sshd)),
                                               boost::asio::use_future).get();
        EXPECT_TRUE(connected) << (connected ? "" : connected.error());
        if (!connected) return false;
        connection = std::move(*connected);
        folder = sshd.login_home() / ".quorvane";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return true;
    }

    // The key the host holds now, as a bridge there reads it.
    std::string key_on_host() const {
        std::ifstream in(folder / "bridge-key", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The pane of `session` joins in, as the page enters it: the back end puts a key of its own
    // on the host before the pane sends anything.
    void join(const std::string& session) {
        ssh::register_session_server(session, "srv", connection.handle);
        f.state().enabled = true;
        auto r = f.call("coord_update", {{"sessionId", session}, {"name", "rig"}, {"cwd", ""}, {"agentState", "idle"}, {"kind", "ssh"},
                                         {"tui", false}, {"serverId", "srv"}, {"allowOverride", true}});
        EXPECT_EQ(r.value_or(r.error()), Json(true));
    }

    std::expected<std::string, std::string> read_key() {
        return boost::asio::co_spawn(f.runtime.io(), read_bridge_key(connection.handle), boost::asio::use_future).get();
    }

    // `coord_dispatch` of `request` with the id `id`, signed with `key`.
    Json dispatch(const std::string& session, const std::string& key, const std::string& id, const Json& request) {
        const std::string body = util::base64_encode(request.dump());
        auto r = f.call("coord_dispatch", {{"sessionId", session}, {"id", id}, {"body", body}, {"mac", bridge_mac(key, id, body)}});
        EXPECT_TRUE(r) << r.error();
        return r ? *r : Json();
    }
};

TEST(BridgeKey, TheSignatureCoversKeyIdAndBodyExactly) {
    // The bridge's own computation: sha256sum of "KEY;ID;BODY;KEY".
    auto r = test::run_program({"/bin/sh", "-c", "printf '%s' \"$0\" | sha256sum", key_a + ";r1;e30=;" + key_a}, "");
    EXPECT_EQ(bridge_mac(key_a, "r1", "e30=") + "  -\n", r.out);

    const std::string mac = bridge_mac(key_a, "r1", "e30=");
    std::string upper = mac;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::string key;
        SignedRequest request;
        bool matches;
    } cases[] = {
        {"signed", key_a, {"r1", "e30=", mac}, true},
        {"another key", key_b, {"r1", "e30=", mac}, false},
        {"another id", key_a, {"r2", "e30=", mac}, false},
        {"another body", key_a, {"r1", "e31=", mac}, false},
        {"upper-case signature", key_a, {"r1", "e30=", upper}, false},
        {"no signature", key_a, {"r1", "e30=", ""}, false},
        {"a key too short", key_a.substr(1), {"r1", "e30=", bridge_mac(key_a.substr(1), "r1", "e30=")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge_mac_matches(c.key, c.request), c.matches);
    }
}

TEST(BridgeKey, OnlyARequestSignedByThePanesHostRunsAndOnlyOnce) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    write_file(host.folder / "bridge-key", key_b);
    host.join("ssh-pane");
    host.f.add_pane("local-pane", "here", true);
    const std::string host_key = host.key_on_host();
    ASSERT_TRUE(is_hex_256(host_key));

    // In order: each notify that runs raises one "coord-notify".
    const struct {
        const char* name;
        std::string session;
        std::string key;
        std::string id;
        bool runs;
    } cases[] = {
        {"signed", "ssh-pane", host_key, "r1", true},
        {"the same sequence shown again", "ssh-pane", host_key, "r1", false},
        {"signed by another key", "ssh-pane", key_b, "r2", false},
        {"an id a forged request used", "ssh-pane", host_key, "r2", true},
        {"from a local pane", "local-pane", host_key, "r3", false},
        {"from a session nobody opened", "nobody", host_key, "r4", false},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = host.dispatch(c.session, c.key, c.id, {{"op", "notify"}, {"text", c.name}, {"reply", "file"}});
        EXPECT_EQ(r["silent"], !c.runs);
        if (c.runs) {
            EXPECT_EQ(r["display"], "ok");
            ++ran;
        } else {
            EXPECT_EQ(r, Json({{"display", ""}, {"ok", false}, {"reply", Json::object()}, {"silent", true}}));
        }
    }
    const auto notes = host.f.payloads("coord-notify", ran);
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(ran));
    EXPECT_EQ(notes[0]["text"], "signed");
    EXPECT_EQ(notes[1]["text"], "an id a forged request used");

    // A body changed after signing.
    const std::string body = util::base64_encode(R"({"op":"notify","text":"x"})");
    const std::string other = util::base64_encode(R"({"op":"notify","text":"y"})");
    Json forged = *host.f.call("coord_dispatch", {{"sessionId", "ssh-pane"}, {"id", "r5"}, {"body", other}, {"mac", bridge_mac(host_key, "r5", body)}});
    EXPECT_EQ(forged["silent"], true);
    EXPECT_EQ(host.f.payloads("coord-notify").size(), static_cast<std::size_t>(ran));
}

TEST(BridgeKey, AScreenOfForgedRequestsAtOnceHoldsUpNoRealOne) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    host.join("ssh-pane");
    const std::string host_key = host.key_on_host();
    const Json ping{{"op", "ping"}};
    EXPECT_EQ(host.dispatch("ssh-pane", host_key, "r0", ping)["silent"], false);

    // Each forgery would read the key again; they share one read, so the host's channels last.
    std::vector<std::future<Json>> forged;
    for (int i = 0; i < 24; ++i) {
        forged.push_back(std::async(std::launch::async, [&host, i] { return host.dispatch("ssh-pane", key_b, "f" + std::to_string(i), Json{{"op", "ping"}}); }));
    }
    EXPECT_EQ(host.dispatch("ssh-pane", host_key, "r1", ping)["silent"], false);
    for (auto& r : forged) EXPECT_EQ(r.get()["silent"], true);
}

TEST(BridgeKey, TakesOnlyAKeyNobodyElseCouldHaveWrittenOrRead) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    const fs::path key = host.folder / "bridge-key";
    const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
    const struct {
        const char* name;
        std::function<void()> set_up;
        std::string error;  // empty: the key is read
    } cases[] = {
        {"a private key", [&] { write_file(key, key_a); }, ""},
        {"no key", [] {}, "no bridge key: No such file"},
        {"readable by the group", [&] { write_file(key, key_a, private_file | fs::perms::group_read); },
         "the bridge key is open to others"},
        {"a link to a private key", [&] {
             write_file(host.folder / "elsewhere", key_a);
             fs::create_symlink(host.folder / "elsewhere", key);
         },
         "the bridge key is not a plain file"},
        {"a folder others may write", [&] {
             write_file(key, key_a);
             fs::permissions(host.folder, fs::perms::owner_all | fs::perms::others_all);
         },
         "the bridge key's folder is open to others"},
        {"a line feed after the digits", [&] { write_file(key, key_a + "\n"); }, "the bridge key is not 64 hexadecimal digits"},
        {"upper-case digits", [&] { write_file(key, std::string(64, 'A')); }, "the bridge key is not 64 hexadecimal digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host.folder);
        fs::create_directories(host.folder);
        fs::permissions(host.folder, fs::perms::owner_all);
        c.set_up();
        auto read = host.read_key();
        if (c.error.empty()) {
            EXPECT_EQ(read.value_or(read.error()), key_a);
        } else {
            EXPECT_EQ(read ? *read : read.error(), c.error);
        }
    }
}

TEST(BridgeKey, AKeyMadeJustAfterARefusedRequestIsFound) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    ssh::register_session_server("ssh-pane", "srv", host.connection.handle);
    host.f.state().enabled = true;
    host.f.add_pane("ssh-pane", "rig", true);
    const Json ping{{"op", "ping"}};
    EXPECT_EQ(host.dispatch("ssh-pane", key_a, "r1", ping)["silent"], true);

    // A bridge makes a key again where it finds none (the back end put one in place at the
    // refusal above, but the folder may have been emptied since), just before its request, which
    // comes too soon after the last read for a read of its own: it waits for the next one.
    write_file(host.folder / "bridge-key", key_a);
    Json r = host.dispatch("ssh-pane", key_a, "r2", ping);
    EXPECT_EQ(r["silent"], false);
    EXPECT_EQ(r["display"], "ok — coordination enabled");
}

// The real bridge in a terminal of its own (util-linux `script`) on the host, whose output the
// typescript file holds as it comes: what a pane would show.
struct BridgeRun {
    fs::path typescript;
    std::future<test::ProgramResult> done;

    BridgeRun(const fs::path& home, const std::string& args)
        : typescript(home / "typescript"),
          done(std::async(std::launch::async, [home, args, ts = typescript] {
              const std::string bridge = std::string("/bin/bash ") + test::build::bridge_script() + " " + args;
              return test::run_program(
                  {"/usr/bin/env", "HOME=" + home.string(), "TMUX=", "/usr/bin/script", "-qfec", bridge, ts.string()},
                  "");
          })) {}

    // The request sequence the bridge printed, waiting (hang guard) for it.
    SignedRequest request() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(typescript, std::ios::binary);
            const std::string shown((std::istreambuf_iterator<char>(in)), {});
            const std::string_view prefix = "\x1b]9998;qv-req;";
            const auto start = shown.find(prefix);
            const auto end = start == std::string::npos ? start : shown.find('\a', start);
            if (end != std::string::npos) {
                const std::string fields = shown.substr(start + prefix.size(), end - start - prefix.size());
                const auto a = fields.find(';');
                const auto b = fields.find(';', a + 1);
                return {fields.substr(0, a), fields.substr(a + 1, b - a - 1), fields.substr(b + 1)};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the bridge printed no request";
        return {};
    }
};

TEST(BridgeKey, ARequestSignedInAnEarlierRunOrConnectionRunsNoMore) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    // What an earlier run left on the host: its key, and a request it signed, kept in a log.
    write_file(host.folder / "bridge-key", key_a);
    const Json ping{{"op", "ping"}, {"reply", "file"}};
    const std::string logged_body = util::base64_encode(ping.dump());
    const Json logged{{"sessionId", "ssh-pane"}, {"id", "r1"}, {"body", logged_body}, {"mac", bridge_mac(key_a, "r1", logged_body)}};

    // The log shown in a pane of this run, before and after the pane has joined in.
    ssh::register_session_server("ssh-pane", "srv", host.connection.handle);
    ssh::register_live_connection("srv", host.connection.handle);
    host.f.state().enabled = true;
    EXPECT_EQ(host.f.call("coord_dispatch", logged).value()["silent"], true);
    const std::string fresh = host.key_on_host();
    EXPECT_TRUE(is_hex_256(fresh));
    EXPECT_NE(fresh, key_a);
    EXPECT_EQ(fs::status(host.folder / "bridge-key").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    host.join("ssh-pane");
    EXPECT_EQ(host.key_on_host(), fresh);  // once in a run
    EXPECT_EQ(host.f.call("coord_dispatch", logged).value()["silent"], true);
    for (const auto& entry : fs::directory_iterator(host.folder)) EXPECT_EQ(entry.path().filename(), "bridge-key");

    // The bridge itself signs with the key now in place, and gets its answer.
    BridgeRun bridge(host.sshd.login_home(), "ping");
    const SignedRequest request = bridge.request();
    EXPECT_EQ(request.mac, bridge_mac(fresh, request.id, request.body));
    auto r = host.f.call("coord_dispatch", {{"sessionId", "ssh-pane"}, {"id", request.id}, {"body", request.body}, {"mac", request.mac}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["silent"], false);
    ASSERT_TRUE(host.f.call("coord_reply_file", {{"serverId", "srv"}, {"id", request.id}, {"ok", (*r)["ok"]}, {"text", (*r)["display"]}}));
    const auto ran = bridge.done.get();
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("ok — coordination enabled"), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace quorvane::coord
