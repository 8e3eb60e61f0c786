// Requests of the remote bridge run only when signed with the key the back end handed out for
// that request, in that session, a moment ago: checked against a real sshd, through whose SFTP
// server the key is put in place.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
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

// Follows signed bridge requests from the handing out of a key to the command that runs or is
// refused. BridgeHost joins a real sshd, a coordination fixture and one live SSH connection:
// ask_key has the back end put a key file on the host and reads it back, and dispatch signs a body
// and submits it. open() must succeed before panes are added, and a pane must be registered and
// allowed before a key appears for it. The last test swaps the signing helper for the real bridge
// script, run by BridgeRun, and picks its requests out of the terminal output.
const std::string key_a(64, 'a');
// Well formed like key_a, with 64 lower-case hex digits, so a refusal comes from its value and not
// from its shape.
const std::string key_b = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A file that cannot be opened reads as an empty string, which is how ask_key reports that no key
// was written.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A host with saved-server sessions on one connection to it, and the bridge's folder there.
struct BridgeHost {
    // Members are destroyed in reverse order: the connection goes before the fixture whose io
    // context opened it, and the server after both.
    test::TempHome home;
    test::Sshd sshd;
    test::CoordFixture f;
    ssh::SshConnection connection;
    fs::path folder;

    // False, with the test failed, when the host cannot be reached.
    bool open() {
        test::trust_sshd(sshd);
        // get() blocks this thread until the coroutine ends, so another thread has to be running
        // the fixture's io context.
        auto connected = boost::asio::co_spawn(f.runtime.io(), ssh::ssh_connect_with_timeout(test::key_login(sshd)),
                                               boost::asio::use_future)
                             .get();
        // ASSERT_TRUE cannot be used in a function that returns a value; the failure is recorded
        // here, and the false return lets the caller's ASSERT_TRUE end the test.
        EXPECT_TRUE(connected) << (connected ? "" : connected.error());
        if (!connected) return false;
        connection = std::move(*connected);
        // Only the path is set. The folder is not created, and some tests rely on its absence.
        folder = sshd.login_home() / ".quorvane";
        f.state().enabled = true;
        ssh::register_live_connection("srv", connection.handle);
        return true;
    }

    // The SSH pane of `session` on the host, registered as the page enters it.
    void add_pane(const std::string& session, bool allowed) {
        // The server id has to be the one open() registered the connection under, and the same as
        // serverId below.
        ssh::register_session_server(session, "srv", connection.handle);
        Json args{{"sessionId", session}, {"name", "rig"}, {"cwd", ""}, {"agentState", "idle"}, {"kind", "ssh"}, {"tui", false}, {"serverId", "srv"}, {"allowOverride", allowed}};
        auto r = f.call("coord_update", args);
        // coord_update answers with whether the pane may take part. On failure the error text
        // takes the value's place, so the mismatch prints it.
        EXPECT_EQ(r.value_or(r.error()), Json(allowed));
    }

    // The key a bridge asking in `session` for request `id` finds on the host; empty for none.
    std::string ask_key(const std::string& session, const std::string& id) {
        auto r = f.call("coord_bridge_key", {{"sessionId", session}, {"id", id}});
        // The answer is null whether or not a key was written, so the file on the host is the only
        // sign of one.
        EXPECT_EQ(r.value_or(r.error()), Json(nullptr));
        return read_file(folder / ("key-" + id));
    }

    // `coord_dispatch` of `request` with the id `id`, signed with `key`.
    Json dispatch(const std::string& session, const std::string& key, const std::string& id, const Json& request) {
        // The signature covers the base64 text and not the JSON, so the same string must be signed
        // and sent.
        const std::string body = util::base64_encode(request.dump());
        auto r = f.call("coord_dispatch", {{"sessionId", session}, {"id", id}, {"body", body}, {"mac", bridge_mac(key, id, body)}});
        EXPECT_TRUE(r) << r.error();
        return r ? *r : Json();
    }
};

TEST(BridgeKey, TheSignatureCoversKeyIdAndBodyExactly) {
    // The bridge's own computation: sha256sum of "KEY;ID;BODY;KEY".
    auto r = test::run_program({"/bin/sh", "-c", "printf '%s' \"$0\" | sha256sum", key_a + ";r1;e30=;" + key_a}, "");
    // sha256sum ends its line with two spaces and a dash for standard input, hence the suffix. The
    // printf adds no newline, which would have changed the digest.
    EXPECT_EQ(bridge_mac(key_a, "r1", "e30=") + "  -\n", r.out);

    const std::string mac = bridge_mac(key_a, "r1", "e30=");
    std::string upper = mac;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each row after the first departs from the signed one in a single respect. The short key has
    // 63 digits and signs its own request correctly, so only its length can be the reason for
    // refusal.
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

TEST(BridgeKey, OnlyARequestSignedWithItsOwnKeyRunsAndOnlyOnce) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    host.add_pane("ssh-pane", true);
    host.add_pane("other-pane", true);  // another pane, or another connection, to the same account
    host.f.add_pane("local-pane", "here", true);
    const std::string k1 = host.ask_key("ssh-pane", "r1");
    const std::string k2 = host.ask_key("ssh-pane", "r2");
    ASSERT_TRUE(is_hex_256(k1));
    ASSERT_NE(k1, k2);
    // Modes 0600 for the key and 0700 for the folder: other accounts on the host can neither read
    // the key nor list the folder.
    EXPECT_EQ(fs::status(host.folder / "key-r1").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(host.folder).permissions(), fs::perms::owner_all);
    const std::string k3 = host.ask_key("ssh-pane", "r3");
    const std::string k4 = host.ask_key("other-pane", "r4");
    EXPECT_EQ(host.ask_key("local-pane", "r5"), "");

    // In order: each notify that runs raises one "coord-notify".
    const struct {
        const char* name;
        std::string session;
        std::string key;
        std::string id;
        bool runs;
    } cases[] = {
        {"signed with its key", "ssh-pane", k1, "r1", true},
        {"the same sequence shown again", "ssh-pane", k1, "r1", false},
        {"signed with another request's key", "ssh-pane", k3, "r2", false},
        {"signed by a key of its own", "ssh-pane", key_b, "r2", false},
        {"its id after those forgeries", "ssh-pane", k2, "r2", true},
        {"shown in another pane", "other-pane", k3, "r3", false},
        {"its own key in the other pane", "other-pane", k4, "r4", true},
        {"an id no key was handed out for", "ssh-pane", k1, "r9", false},
        {"from a local pane", "local-pane", k1, "r5", false},
        {"from a session nobody opened", "nobody", k1, "r6", false},
    };
    std::vector<std::string> ran;
    // Rows share state, so their order matters. r1 runs and uses up its key, which is why the
    // identical second row is refused. The two forgeries for r2 must not use up k2, since the row
    // after them still runs with it. k3 belongs to ssh-pane and is refused from other-pane, where
    // k4 works.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name is the notification text, so the check after the loop can tell which rows
        // ran and in what order.
        Json r = host.dispatch(c.session, c.key, c.id, {{"op", "notify"}, {"text", c.name}, {"reply", "file"}});
        EXPECT_EQ(r["silent"], !c.runs);
        if (c.runs) {
            EXPECT_EQ(r["display"], "ok");
            ran.push_back(c.name);
        } else {
            // The refusal is the same object whatever the reason, so a caller cannot learn from it
            // which check failed.
            EXPECT_EQ(r, Json({{"display", ""}, {"ok", false}, {"reply", Json::object()}, {"silent", true}}));
        }
    }
    const auto notes = host.f.payloads("coord-notify", ran.size());
    ASSERT_EQ(notes.size(), ran.size());
    for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(notes[i]["text"], ran[i]);

    // A body changed after signing.
    const std::string k7 = host.ask_key("ssh-pane", "r7");
    const std::string body = util::base64_encode(R"({"op":"notify","text":"x"})");
    const std::string other = util::base64_encode(R"({"op":"notify","text":"y"})");
    // The signature is genuine for the body with text x, but the body sent is the one with text y.
    Json forged = *host.f.call("coord_dispatch", {{"sessionId", "ssh-pane"}, {"id", "r7"}, {"body", other}, {"mac", bridge_mac(k7, "r7", body)}});
    EXPECT_EQ(forged["silent"], true);
    // Three rows ran above, for r1, r2 and r4; a fourth notification would mean the changed body
    // was acted on.
    EXPECT_EQ(host.f.payloads("coord-notify").size(), ran.size());
}

TEST(BridgeKey, APaneThatTakesNoPartMakesNothingHappenOnItsHost) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    const struct {
        const char* name;
        bool enabled;
        bool allowed;
        const char* session;
    } cases[] = {
        {"coordination off", false, true, "pane-1"},
        {"a pane not allowed", true, false, "pane-2"},
        {"a session nobody opened", true, true, "nobody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.session) != "nobody") host.add_pane(c.session, c.allowed);
        // Set after add_pane, so the first row covers a pane that was registered and allowed while
        // coordination was on, and then lost it.
        host.f.state().enabled = c.enabled;
        EXPECT_EQ(host.ask_key(c.session, "r1"), "");
        // Stronger than finding no key: not even the folder may have been created on the host.
        EXPECT_FALSE(fs::exists(host.folder));
    }
}

TEST(BridgeKey, PutsNoKeyInAFolderOthersCouldUse) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    host.add_pane("ssh-pane", true);
    const fs::path elsewhere = host.sshd.login_home() / "elsewhere";
    const struct {
        const char* name;
        // Builds the row's starting state, after the loop has removed both folders.
        std::function<void()> set_up;
        bool written;
    } cases[] = {
        {"no folder yet", [] {}, true},
        {"a private folder", [&] { fs::create_directory(host.folder); fs::permissions(host.folder, fs::perms::owner_all); }, true},
        {"a folder others may write", [&] {
             fs::create_directory(host.folder);
             // The mode is set separately because create_directory applies the umask, which could
             // take away the write permission this row needs.
             fs::permissions(host.folder, fs::perms::owner_all | fs::perms::others_all);
         },
         false},
        {"a link to a private folder", [&] {
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms::owner_all);
             // The target is private in itself, so the link alone has to cause the refusal.
             fs::create_directory_symlink(elsewhere, host.folder);
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all on a link removes the link and not its target, so the target needs a removal
        // of its own.
        fs::remove_all(host.folder);
        fs::remove_all(elsewhere);
        c.set_up();
        const std::string id = "r" + std::to_string(++n);
        EXPECT_EQ(is_hex_256(host.ask_key("ssh-pane", id)), c.written);
        // An incomplete key would also count as not written above, so the link's target is checked
        // for any file at all.
        if (!c.written) EXPECT_FALSE(fs::exists(elsewhere / ("key-" + id)));
    }
}

TEST(BridgeKey, AScreenOfForgedKeyRequestsHoldsUpNoRealOne) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    host.add_pane("ssh-pane", true);
    std::vector<std::future<void>> forged;
    for (int i = 0; i < 24; ++i) {
        // Each call has its own thread, so the 24 requests compete for the one connection. Their
        // answers are dropped, as only the real request that follows is judged.
        forged.push_back(std::async(std::launch::async, [&host, i] { (void)host.f.call("coord_bridge_key", {{"sessionId", "ssh-pane"}, {"id", "f" + std::to_string(i)}}); }));
    }
    for (auto& r : forged) r.get();
    const std::string key = host.ask_key("ssh-pane", "r1");
    EXPECT_EQ(host.dispatch("ssh-pane", key, "r1", Json{{"op", "ping"}})["silent"], false);
}

// The real bridge in a terminal of its own (util-linux `script`) on the host, whose output the
// typescript file holds as it comes: what a pane would show.
struct BridgeRun {
    fs::path typescript;
    // A future from std::async waits in its destructor, so a test that ends early still blocks
    // here until the bridge has exited.
    std::future<test::ProgramResult> done;

    // The thread gets copies of the paths, so it does not depend on this object while it is being
    // built or moved.
    BridgeRun(const fs::path& home, const std::string& args)
        : typescript(home / "typescript"),
          done(std::async(std::launch::async, [home, args, ts = typescript] {
              const std::string bridge = std::string("/bin/bash ") + test::build::bridge_script() + " " + args;
              // With script, -f flushes after each write, so payload() can read while the bridge
              // runs, and -e passes on the bridge's exit status, which the test checks at the end.
              return test::run_program(
                  {"/usr/bin/env", "HOME=" + home.string(), "TMUX=", "/usr/bin/script", "-qfec", bridge, ts.string()},
                  "");
          })) {}

    // The payload after `prefix` of the first such sequence the bridge printed, waiting (hang
    // guard) for it.
    std::string payload(std::string_view prefix) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Read afresh from the start on each pass, since the file keeps growing; until it
            // exists it reads as empty.
            std::ifstream in(typescript, std::ios::binary);
            const std::string shown((std::istreambuf_iterator<char>(in)), {});
            const auto start = shown.find(prefix);
            // The sequence ends with a BEL. While that is still to come, end stays npos and the
            // loop goes on, so half a payload is not returned.
            const auto end = start == std::string::npos ? start : shown.find('\a', start);
            if (end != std::string::npos) return shown.substr(start + prefix.size(), end - start - prefix.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the bridge printed no " << prefix;
        return {};
    }

    SignedRequest request() const {
        const std::string fields = payload("\x1b]9998;qv-req;");
        const auto a = fields.find(';');
        const auto b = fields.find(';', a + 1);
        // The fields are id, body and signature, and base64 has no semicolon, so the first two
        // separate them. For r1;e30=;MAC, a is 2 and b is 7, giving r1, e30= and MAC. With no
        // semicolon, a + 1 wraps to 0 and b is npos as well, so the result is empty.
        if (b == std::string::npos) return {};
        return {fields.substr(0, a), fields.substr(a + 1, b - a - 1), fields.substr(b + 1)};
    }
};

TEST(BridgeKey, TheBridgeSignsWithTheKeyItAskedForAndLeavesItNowhere) {
    BridgeHost host;
    ASSERT_TRUE(host.open());
    host.add_pane("ssh-pane", true);
    // What an older bridge used: a key of the account's own, which signs nothing now.
    fs::create_directories(host.folder);
    fs::permissions(host.folder, fs::perms::owner_all);
    std::ofstream(host.folder / "bridge-key") << key_a;

    BridgeRun bridge(host.sshd.login_home(), "ping");
    // The test plays the terminal's part: it picks up the id the bridge printed, has the key
    // delivered, then reads the signed request.
    const std::string id = bridge.payload("\x1b]9998;qv-key;");
    ASSERT_FALSE(id.empty());
    const std::string key = host.ask_key("ssh-pane", id);
    const SignedRequest request = bridge.request();
    EXPECT_EQ(request.id, id);
    // Computed with the key just handed out; had the bridge signed with the old bridge-key file,
    // this would differ.
    EXPECT_EQ(request.mac, bridge_mac(key, request.id, request.body));
    auto r = host.f.call("coord_dispatch", {{"sessionId", "ssh-pane"}, {"id", request.id}, {"body", request.body}, {"mac", request.mac}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["silent"], false);
    // The reply has to be delivered before the get() below, which blocks until the bridge has
    // ended.
    ASSERT_TRUE(host.f.call("coord_reply_file", {{"serverId", "srv"}, {"id", request.id}, {"ok", (*r)["ok"]}, {"text", (*r)["display"]}}));
    const auto ran = bridge.done.get();
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("ok — coordination enabled"), std::string::npos) << ran.out;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(host.folder)) left.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // Neither the key file for this id nor a reply file remains, while the account's older key is
    // still there.
    EXPECT_EQ(left, (std::vector<std::string>{".lock", "bridge-key"}));
}

}  // namespace
}  // namespace quorvane::coord
