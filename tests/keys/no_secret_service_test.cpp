// A desktop without any Secret Service (support/without_secret_service): saved servers still
// connect, through jump servers too, while storing a secret fails with the store's text.
#include <gtest/gtest.h>

#include <fstream>

#include "config/find_server.h"
#include "config/store.h"
#include "keys/bundle_seal.h"
#include "ssh/server_params.h"
#include "ssh/shell_rig.h"
#include "support/stdio_exchange.h"
#include "support/host_process.h"
#include "support/saved_server.h"
#include "support/scoped_env.h"
#include "support/sshd_fixture.h"

namespace quorvane::test {
namespace {

// Both "keyring set: " and "keyring get: " failures carry this text right after their prefix. What
// follows it depends on the cause, so the tests compare just the start of an error.
const std::string unreachable = "Couldn't access platform secure storage: ";

// The jump is the id of another saved server, so a config that uses one has to hold both entries,
// as "T" and "J" do below.
config::Server saved_key_login(std::string id, const Sshd& sshd, std::optional<std::string> jump = {}) {
    auto s = saved_key_server(std::move(id), sshd);
    s.jump = std::move(jump);
    return s;
}

Json call(const std::string& cmd, const Json& args) { return answer_for(stdio_exchange({request(1, cmd, args)}), 1); }

TEST(NoSecretService, ASavedKeyLoginJumpServerConnects) {
    TempHome home;
    Sshd jump, far;
    trust_sshd(jump);
    trust_sshd(far);
    auto c = config::default_config();
    c.servers = {saved_key_login("J", jump), saved_key_login("T", far, "J")};
    ASSERT_TRUE(config::write_store(c));

    auto login = config::find_server("T");
    ASSERT_TRUE(login) << login.error();
    // To the lookup a missing store must look like a server with nothing saved: find_server
    // succeeds and leaves the passphrase unset, where passing on the store's error would block the
    // login.
    EXPECT_EQ(login->passphrase, std::nullopt);
    // The login is moved into the parameters, so nothing may read it after this. One entry in
    // jumps then shows that "T" was reached through "J" and not directly.
    auto connection = run_async(ssh::ssh_connect_with_timeout(ssh::connect_params_for(std::move(*login))));
    ASSERT_TRUE(connection) << connection.error();
    EXPECT_EQ(connection->jumps.size(), 1u);
}

TEST(NoSecretService, NothingIsStoredAndStoringFails) {
    TempHome home;
    // The question is answered with false under "ok" and not with an error, so a caller can treat
    // a desktop without a store like a server without a secret.
    EXPECT_EQ(call("has_secret", {{"serverId", "srv"}})["ok"], false);
    // The prefix tells which step failed. Copying has to read the source first, so it stops at
    // "keyring get: " before there is anything to write to "b".
    for (const auto& [cmd, args, prefix] : {std::tuple{"set_secret", Json{{"serverId", "srv"}, {"secret", "s3cret"}}, "keyring set: "},
                                            std::tuple{"copy_secret", Json{{"fromId", "srv"}, {"toId", "b"}}, "keyring get: "}}) {
        SCOPED_TRACE(cmd);
        // If the command wrongly succeeds, the empty default makes the check below fail with a
        // message, where reading a missing "err" as a string would throw.
        const auto error = call(cmd, args).value("err", std::string());
        EXPECT_TRUE(error.starts_with(prefix + unreachable)) << error;
    }
}

TEST(NoSecretService, AnImportNamesEverySecretItCouldNotStore) {
    TempHome home;
    TempDir out;
    const auto file = out.path() / "b.qvex";
    // The bundle holds two servers but three secrets: "b" has an empty name and "ghost" belongs to
    // no server at all, which covers each way a name can be missing from the report. The password
    // must match the one given to import_bundle below.
    auto sealed = keys::seal_bundle(R"({"version":1,"folders":[],"servers":[{"id":"a","name":"Alpha"},{"id":"b","name":""}],)"
                                    R"("snippets":[],"secrets":{"a":"pw","b":"passphrase","ghost":"x"},"keys":[]})",
                                    "master");
    ASSERT_TRUE(sealed) << sealed.error();
    // The stream is a temporary that closes at the end of this statement, so the whole bundle is
    // on disk before another process opens it.
    std::ofstream(file, std::ios::binary) << *sealed;

    const auto answer = call("import_bundle", {{"path", file.string()}, {"password", "master"}});
    // Secrets that could not be stored do not make the import fail. It still answers "ok" and
    // lists them in notStored, with "secrets" counting the stored ones, here 0.
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const auto& summary = answer["ok"];
    EXPECT_EQ(summary["added"], 2);
    EXPECT_EQ(summary["secrets"], 0);
    ASSERT_EQ(summary["notStored"].size(), 3u) << summary.dump();
    // A refused secret is reported under its server's name, or under its id when there is none to
    // show: "a" gives "Alpha", while "b" and "ghost" give their own ids. The order is checked too,
    // since entries are compared by index.
    const std::pair<const char*, const char*> named[] = {{"a", "Alpha"}, {"b", "b"}, {"ghost", "ghost"}};
    for (std::size_t i = 0; i < std::size(named); ++i) {
        SCOPED_TRACE(named[i].first);
        const auto& refused = summary["notStored"][i];
        EXPECT_EQ(refused["id"], named[i].first);
        EXPECT_EQ(refused["name"], named[i].second);
        EXPECT_TRUE(refused["error"].get<std::string>().starts_with("keyring set: " + unreachable)) << refused.dump();
    }
    // The servers themselves are saved all the same.
    EXPECT_EQ(config::read_store()->servers.size(), 2u);
}

TEST(NoSessionBus, OnAnXDisplayServersConnectAndAPasswordIsAskedFor) {
    TempHome home;
    Sshd key_server;
    trust_sshd(key_server);
    // No bus, and a display where none can be started: the store's start-up program fails.
    const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const ScopedEnv display("DISPLAY", ":4711");
    auto c = config::default_config();
    c.servers = {saved_key_login("K", key_server)};
    ASSERT_TRUE(config::write_store(c));
    const Json key_login{{"host", "127.0.0.1"}, {"port", key_server.port()}, {"user", key_server.user()}, {"auth", "key"}, {"keyPath", key_server.client_key().string()}, {"serverId", "K"}};
    // The host must start after both variables are set, because a process takes its environment
    // from its parent at the start.
    HostProcess host;
    EXPECT_EQ(host.call(1, "has_secret", {{"serverId", "K"}})["ok"], false);
    const Json connected = host.call(2, "ssh_connect", {{"params", key_login}});
    EXPECT_TRUE(connected["ok"].is_string()) << connected;
    const auto error = host.call(3, "set_secret", {{"serverId", "P"}, {"secret", "s3cret"}}).value("err", std::string());
    // The extra words show that the failure came from starting a program and not from connecting
    // to a bus, which is the case this test is about.
    EXPECT_TRUE(error.starts_with("keyring set: " + unreachable + "Error spawning command line")) << error;

    // A password server has no saved secret, so the page asks; the password it is given logs in.
    if (!Sshd::can_add_test_user()) GTEST_SKIP() << "the password user needs root";
    // This server needs a system user, so it is set up only after the check for root. The key
    // login above has been tested by then, even where the rest is skipped.
    Sshd password_server({.extra_config = {"PasswordAuthentication yes"}, .test_user = true});
    trust_sshd(password_server);
    // Storing a secret for "P" has just failed, so the login can succeed only with the password
    // carried in these parameters.
    const Json password_login{{"host", "127.0.0.1"}, {"port", password_server.port()}, {"user", Sshd::test_user}, {"auth", "password"}, {"password", Sshd::test_user_password}, {"serverId", "P"}};
    EXPECT_EQ(host.call(4, "has_secret", {{"serverId", "P"}})["ok"], false);
    const Json logged_in = host.call(5, "ssh_connect", {{"params", password_login}});
    EXPECT_TRUE(logged_in["ok"].is_string()) << logged_in;
}

}  // namespace
}  // namespace quorvane::test
