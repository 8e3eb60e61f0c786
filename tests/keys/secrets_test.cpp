// Per-server secrets against a real Secret Service (see support/with_secret_service), through the
// real program and through the lookups the connection code uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "config/find_server.h"
#include "secrets/secrets.h"
#include "support/run_program.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {
namespace fs = std::filesystem;

// Each request on a host of its own, as separate page actions are.
Json call(const std::string& cmd, const Json& args) {
    // One request per exchange lets the id be 1 each time. What one call leaves for the next must
    // have gone through the saved config or the secret store, not through a host's memory.
    return answer_for(stdio_exchange({request(1, cmd, args)}), 1);
}

// The program picks the id and the tests use what it returns. Without an id in the answer the
// conversion to a string throws, so no test goes on with a made-up one.
std::string save_server(const Json& server) {
    auto answer = call("save_server", {{"server", server}});
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer["ok"]["id"];
}

// What another program reading the store by the same attributes finds.
std::optional<std::string> lookup_outside(const std::string& id) {
    // The service name and the account attribute are what other programs search by, so changing
    // either in the program would hide secrets already stored. A non-zero exit counts as not
    // found, and the output is compared byte for byte, without trimming.
    auto r = run_program({"/usr/bin/secret-tool", "lookup", "service", "Quorvane", "account", id}, "");
    if (r.exit_code != 0) return std::nullopt;
    return r.out;
}

// secret_get keeps two outcomes apart: an error when the store fails and an empty optional when it
// holds nothing. Here both return nullopt, but an error also fails the test, so expecting nullopt
// cannot hide a broken store.
std::optional<std::string> stored(const std::string& id) {
    auto secret = secrets::secret_get(id);
    EXPECT_TRUE(secret) << secret.error();
    return secret ? *secret : std::nullopt;
}

// Each test gets a new fixture and so a home of its own. The fixture clears nothing in the secret
// store, which is why the tests use different ids.
class Secrets : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(Secrets, SetHasCopyAndDeleteWithTheServer) {
    const auto id = save_server({{"name", "a"}, {"auth", "password"}});
    EXPECT_EQ(call("has_secret", {{"serverId", id}})["ok"], false);

    EXPECT_EQ(call("set_secret", {{"serverId", id}, {"secret", "first"}})["ok"], nullptr);
    // The second value replaces the first. Its two-byte letter, space and quote must come through
    // the JSON and the store unchanged.
    EXPECT_EQ(call("set_secret", {{"serverId", id}, {"secret", "p\xc3\xa4ss w\"rd"}})["ok"], nullptr);
    EXPECT_EQ(call("has_secret", {{"serverId", id}})["ok"], true);
    EXPECT_EQ(lookup_outside(id), "p\xc3\xa4ss w\"rd");

    const auto copy = save_server({{"name", "copy"}});
    EXPECT_EQ(call("copy_secret", {{"fromId", id}, {"toId", copy}})["ok"], nullptr);
    EXPECT_EQ(lookup_outside(copy), "p\xc3\xa4ss w\"rd");
    // Copying from a server without a secret keeps what the destination holds.
    EXPECT_EQ(call("copy_secret", {{"fromId", "none"}, {"toId", copy}})["ok"], nullptr);
    EXPECT_EQ(lookup_outside(copy), "p\xc3\xa4ss w\"rd");

    EXPECT_EQ(call("delete_server", {{"id", id}})["ok"], nullptr);
    EXPECT_EQ(call("has_secret", {{"serverId", id}})["ok"], false);
    EXPECT_EQ(lookup_outside(id), std::nullopt);
    // Two servers were saved and one was deleted, so the copy is the one left.
    EXPECT_EQ(call("load_config", Json::object())["ok"]["servers"].size(), 1u);
    // A server that never had a secret deletes without complaint.
    EXPECT_EQ(call("delete_server", {{"id", copy}})["ok"], nullptr);
    // Deleting an unknown id also succeeds, so repeating a delete does no harm.
    EXPECT_EQ(call("delete_server", {{"id", "no such server"}})["ok"], nullptr);
}

TEST_F(Secrets, AnEmptySecretIsStillASecret) {
    // An empty string is a stored value and nullopt means nothing is stored. Code that tested for
    // emptiness instead would lose this difference.
    ASSERT_TRUE(secrets::secret_set("e", ""));
    EXPECT_EQ(stored("e"), std::optional<std::string>(""));
    EXPECT_EQ(call("has_secret", {{"serverId", "e"}})["ok"], true);
}

TEST_F(Secrets, TheSizeLimitsAreCheckedBeforeTheStoreIsAsked) {
    ASSERT_TRUE(secrets::secret_set("s", "old"));
    // Characters outside the Basic Multilingual Plane count twice, as in UTF-16.
    std::string fits(1278, 'x');
    // This character takes two UTF-16 units, so the text has 1278 + 2 = 1280 units, or 2560 bytes,
    // exactly the limit. One more "x" makes 2562 bytes and is refused.
    fits += "\xf0\x9f\x94\x91";
    ASSERT_TRUE(secrets::secret_set("s", fits));
    EXPECT_EQ(stored("s"), std::optional<std::string>(fits));

    auto refused = secrets::secret_set("s", fits + "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "keyring set: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    // The refused value must leave the earlier one in place, which holds because the length is
    // checked before anything is written.
    EXPECT_EQ(stored("s"), std::optional<std::string>(fits));

    // An id of 513 characters is still allowed and simply finds nothing; with 514 the lookup
    // itself is an error.
    EXPECT_EQ(stored(std::string(513, 'i')), std::nullopt);
    EXPECT_EQ(secrets::secret_get(std::string(514, 'i')).error(),
              "keyring: Attribute 'user' is longer than platform limit of 513 chars");
    // A NUL would cut the account short and name another server's secret.
    ASSERT_TRUE(secrets::secret_set("ab", "other"));
    // The explicit length of 4 keeps the NUL and the "c" in the string. Built from the literal
    // alone it would end at "ab" and test nothing.
    EXPECT_EQ(call("set_secret", {{"serverId", std::string("ab\0c", 4)}, {"secret", "x"}})["err"],
              "keyring: Attribute user is invalid: not a text without NUL characters");
    EXPECT_EQ(stored("ab"), std::optional<std::string>("other"));
}

TEST_F(Secrets, FindServerFillsTheSecretOfItsAuthMethodOnly) {
    const auto pw = save_server({{"name", "pw"}, {"auth", "password"}, {"host", "h"}, {"port", 2200}, {"user", "u"}, {"jump", "j"}, {"term", "vt100"}, {"applyQuorPreset", true}, {"forwards", {{{"localPort", 1}, {"remoteHost", "r"}, {"remotePort", 2}}}}});
    const auto key = save_server({{"name", "key"}, {"auth", "key"}, {"keyRef", "~/.ssh/id"}});
    const auto agent = save_server({{"name", "agent"}, {"auth", "agent"}});
    const auto bare_key = save_server({{"name", "bare"}, {"auth", "key"}});
    // The agent server gets a secret too, so finding none in its login shows that the auth method
    // holds it back. The bare key server gets none. Putting the id into each value would expose a
    // mix-up between servers.
    for (const auto& id : {pw, key, agent}) ASSERT_TRUE(secrets::secret_set(id, "s-" + id));

    auto login = config::find_server(pw);
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(login->host, "h");
    EXPECT_EQ(login->port, 2200);
    EXPECT_EQ(login->user, "u");
    EXPECT_EQ(login->password, "s-" + pw);
    EXPECT_EQ(login->passphrase, std::nullopt);
    EXPECT_EQ(login->server_id, pw);
    EXPECT_EQ(login->jump_server_id, "j");

    login = config::find_server(key);
    ASSERT_TRUE(login) << login.error();
    // A server has one stored secret, and its auth method decides where it goes: into password for
    // "password", into passphrase for "key".
    EXPECT_EQ(login->passphrase, "s-" + key);
    EXPECT_EQ(login->password, std::nullopt);
    // The path comes back as it was saved, with the tilde not yet expanded.
    EXPECT_EQ(login->key_path, "~/.ssh/id");

    login = config::find_server(agent);
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(login->password, std::nullopt);
    EXPECT_EQ(login->passphrase, std::nullopt);

    login = config::find_server(bare_key);
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(login->passphrase, std::nullopt);

    // Ids match by exact case. The check relies on the generated id holding at least one
    // lower-case letter, or the upper-case form would be the same id.
    std::string upper = pw;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(config::find_server(upper).error(), "server not found");
}

// With no Secret Service to answer, storing and deleting fail with the store's text and no secret
// is written anywhere else; reading for a connection finds nothing stored.
TEST_F(Secrets, NoStoreMeansNothingStoredAndNothingWritten) {
    const auto id = save_server({{"name", "a"}, {"auth", "password"}});
    // The value is copied into a string because setenv may invalidate the pointer getenv returned,
    // and it is needed again at the end to restore the bus for later tests.
    const auto bus = std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.root() / "no-bus").string()).c_str(), 1);
    const std::string unreachable = "Couldn't access platform secure storage: Could not connect: ";

    const auto set = call("set_secret", {{"serverId", id}, {"secret", "never-stored-anywhere"}})["err"].get<std::string>();
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix; the reason after it is left open.
    EXPECT_EQ(set.rfind("keyring set: " + unreachable, 0), 0u) << set;
    EXPECT_EQ(call("has_secret", {{"serverId", id}})["ok"], false);
    auto login = config::find_server(id);
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(login->password, std::nullopt);
    const auto copy = call("copy_secret", {{"fromId", id}, {"toId", "other"}})["err"].get<std::string>();
    EXPECT_EQ(copy.rfind("keyring get: " + unreachable, 0), 0u) << copy;
    // The delete reports an error because the secret could not be removed, yet the server itself
    // is gone from the config, as the next check shows. Such an error does not mean that the
    // server is still there.
    const auto del = call("delete_server", {{"id", id}})["err"].get<std::string>();
    EXPECT_EQ(del.rfind("keyring delete: " + unreachable, 0), 0u) << del;
    EXPECT_EQ(call("load_config", Json::object())["ok"]["servers"], Json::array());

    // grep exits with 0 on a match, 1 on none and 2 on trouble, so requiring 1 also rules out a
    // search that failed. On a match, the output names the file.
    auto grep = run_program({"/usr/bin/grep", "-r", "-l", "never-stored-anywhere", home.root().string()}, "");
    EXPECT_EQ(grep.exit_code, 1) << grep.out;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
}

}  // namespace
}  // namespace quorvane::test
