// Two runs of the application connected to one server account, as a laptop and a desktop are: a
// bridge request that one run answered, kept in a log and shown in the other run's SSH pane, or
// shown again after its key's lifetime, runs nothing. The test plays each run's page: it picks the
// bridge's sequences out of the pane's output and hands them to the back end as the page does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/store.h"
#include "coord/bridge_keys.h"
#include "keys/known_hosts.h"
#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/saved_server.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view osc_start = "\x1b]9998;";

void trust(const Sshd& sshd) {
    auto fingerprint = run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(fingerprint.out);
    std::string bits, sha;
    fields >> bits >> sha;
    ASSERT_TRUE(keys::known_hosts_append("127.0.0.1", std::uint16_t(sshd.port()), "ssh-ed25519", sha));
}

// One run: the program with coordination on and approvals off, and one SSH pane of the saved
// server "srv", registered as a pane that takes part.
struct AppRun {
    HostProcess host;
    std::string session;
    std::size_t scanned = 0;  // of the pane's output, up to the end of the last sequence taken
    int ids = 100;

    explicit AppRun(const Sshd& sshd, const std::string& server = "srv", bool allowed = true) {
        EXPECT_EQ(host.call(ids++, "coord_set_enabled", {{"enabled", true}})["ok"], nullptr);
        EXPECT_EQ(host.call(ids++, "coord_set_approve", {{"required", false}})["ok"], nullptr);
        Json opened = host.call(ids++, "ssh_connect",
                                {{"params", {{"host", "127.0.0.1"}, {"port", sshd.port()}, {"user", sshd.user()}, {"auth", "key"}, {"keyPath", sshd.client_key().string()}, {"serverId", server}}}});
        EXPECT_TRUE(opened["ok"].is_string()) << opened;
        session = opened["ok"].is_string() ? opened["ok"].get<std::string>() : "";
        Json args{{"sessionId", session}, {"name", "rig"}, {"cwd", ""}, {"agentState", "idle"}, {"kind", "ssh"}, {"tui", false}, {"serverId", server}};
        if (allowed) args["allowOverride"] = true;
        EXPECT_EQ(host.call(ids++, "coord_update", args)["ok"], allowed);
    }

    void type(const std::string& text) { host.type(ids++, session, text); }

    // The next bridge sequence the pane shows, whole; empty after the hang guard.
    std::string next_sequence() {
        auto take = [&]() -> std::string {
            const std::string& out = host.output(session);
            const auto start = out.find(osc_start, scanned);
            const auto end = start == std::string::npos ? start : out.find('\a', start);
            if (end == std::string::npos) return "";
            scanned = end + 1;
            return out.substr(start, end + 1 - start);
        };
        std::string got = take();
        if (got.empty()) host.until([&](const Json&) { return !(got = take()).empty(); });
        return got;
    }

    // What the page does with a sequence the pane showed: a key request goes to the back end, a
    // request too, and the answer, unless silent, into the reply file. The dispatch result, or null.
    Json answer(const std::string& sequence) {
        const std::string payload = sequence.substr(osc_start.size(), sequence.size() - osc_start.size() - 1);
        if (payload.starts_with("qv-key;")) {
            EXPECT_EQ(host.call(ids++, "coord_bridge_key", {{"sessionId", session}, {"id", payload.substr(7)}})["ok"], nullptr);
            return nullptr;
        }
        std::vector<std::string> fields;
        std::istringstream in(payload.substr(7));
        for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
        if (!payload.starts_with("qv-req;") || fields.size() != 3) return nullptr;
        Json r = host.call(ids++, "coord_dispatch", {{"sessionId", session}, {"id", fields[0]}, {"body", fields[1]}, {"mac", fields[2]}});
        if (r["ok"]["silent"] == false) {
            host.call(ids++, "coord_reply_file", {{"serverId", "srv"}, {"id", fields[0]}, {"ok", r["ok"]["ok"]}, {"text", r["ok"]["display"]}});
        }
        return r["ok"];
    }

    // Runs the installed bridge with `args` in the pane, answering as the page; what it showed.
    std::string bridge(const std::string& args, const std::string& token) {
        type("bash ~/.quorvane/quorvane " + args + "; echo \"" + token + "-$?-$((6*7))\"\n");
        std::string shown;
        for (int i = 0; i < 2; ++i) {
            const std::string sequence = next_sequence();
            EXPECT_FALSE(sequence.empty()) << "the bridge sent no sequence " << i;
            shown += sequence;
            answer(sequence);
        }
        EXPECT_TRUE(host.output_has(session, token + "-0-42"));
        return shown;
    }

    std::size_t notifications() const {
        std::size_t n = 0;
        for (const Json& line : host.lines()) n += line.value("event", "") == "coord-notify";
        return n;
    }
};

struct BridgeRuns : ::testing::Test {
    TempHome home;
    Sshd sshd;

    void SetUp() override {
        trust(sshd);
        const fs::path folder = sshd.login_home() / ".quorvane";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        fs::copy_file(build::bridge_script(), folder / "quorvane", fs::copy_options::overwrite_existing);
    }

    // `shown` in a file on the server, printed with `cat` in the pane of `run`, each sequence
    // answered as the page would; the dispatch results.
    std::vector<Json> show(AppRun& run, const std::string& shown, const std::string& token) {
        std::ofstream(sshd.login_home() / "typescript.txt", std::ios::binary) << shown;
        run.type("cat ~/typescript.txt; echo \"" + token + "-$((6*7))\"\n");
        std::vector<Json> results;
        for (std::size_t at = shown.find(osc_start); at != std::string::npos; at = shown.find(osc_start, at + 1)) {
            const std::string sequence = run.next_sequence();
            EXPECT_FALSE(sequence.empty());
            results.push_back(run.answer(sequence));
        }
        EXPECT_TRUE(run.host.output_has(run.session, token + "-42"));
        return results;
    }
};

TEST_F(BridgeRuns, ARequestAnsweredInOneRunDoesNothingInTheOther) {
    AppRun a(sshd);
    AppRun b(sshd);
    ASSERT_FALSE(a.session.empty());
    ASSERT_FALSE(b.session.empty());

    const std::string shown = a.bridge("notify from-a", "a-done");
    ASSERT_TRUE(!a.host.until([](const Json& line) { return line.value("event", "") == "coord-notify"; }).is_null());

    // The typescript of A's pane, shown in B's: B hands out a key of its own for the id, which
    // does not sign what A's bridge sent.
    const std::vector<Json> results = show(b, shown, "b-shown");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]["silent"], true) << results[1];
    // And shown again in A, where its key is spent.
    const std::vector<Json> again = show(a, shown, "a-shown");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1]["silent"], true) << again[1];

    // B's own bridge still gets its answers; A ran its request once, B only its own.
    b.bridge("notify from-b", "b-done");
    ASSERT_TRUE(!b.host.until([](const Json& line) { return line.value("event", "") == "coord-notify"; }).is_null());
    EXPECT_EQ(a.notifications(), 1u);
    EXPECT_EQ(b.notifications(), 1u);
    EXPECT_EQ(fs::exists(sshd.login_home() / ".quorvane" / "bridge-key"), false);
}

TEST_F(BridgeRuns, ARequestShownAfterItsKeysLifetimeDoesNothing) {
    AppRun a(sshd);
    ASSERT_FALSE(a.session.empty());
    // A bridge whose request never reached the application: its key was handed out, and the
    // signed request is shown only later.
    a.type("bash ~/.quorvane/quorvane notify late; echo \"late-$((6*7))\"\n");
    const std::string ask = a.next_sequence();
    a.answer(ask);
    const std::string request = a.next_sequence();
    ASSERT_TRUE(request.find("qv-req;") != std::string::npos) << request;
    std::this_thread::sleep_for(coord::BridgeKeys::key_lifetime + std::chrono::milliseconds(500));
    Json r = a.answer(request);
    EXPECT_EQ(r["silent"], true) << r;
    EXPECT_EQ(a.notifications(), 0u);
}

TEST_F(BridgeRuns, APaneThatTakesNoPartWritesNothingOnItsServer) {
    fs::remove_all(sshd.login_home() / ".quorvane");
    AppRun a(sshd, "not-allowed", false);
    ASSERT_FALSE(a.session.empty());
    const std::string forged = "\x1b]9998;qv-key;r1\a\x1b]9998;qv-req;r1;e30=;" + std::string(64, 'a') + "\a";
    const std::vector<Json> results = show(a, forged, "shown");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]["silent"], true);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(sshd.login_home())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"typescript.txt"});
}

TEST(BridgeRunsWithoutSftp, AnSshPaneOfAServerThatTakesPartOpensWithoutTouchingSftp) {
    TempHome home;
    // A subsystem that never answers, and notes that it was started.
    const fs::path started = home.root() / "sftp-started";
    Sshd sshd({.sftp_subsystem = "/bin/sh -c 'touch " + started.string() + "; exec sleep 600'"});
    trust(sshd);
    // Saved as a server that takes part, as the page opens its panes.
    auto c = config::default_config();
    auto saved = saved_key_server("srv", sshd);
    saved.coordAllowed = true;
    c.servers = {saved};
    ASSERT_TRUE(config::write_store(c));
    AppRun a(sshd);
    ASSERT_FALSE(a.session.empty());
    a.type("echo \"opened-$((6*7))\"\n");
    EXPECT_TRUE(a.host.output_has(a.session, "opened-42"));
    EXPECT_FALSE(fs::exists(started));
}

}  // namespace
}  // namespace quorvane::test
