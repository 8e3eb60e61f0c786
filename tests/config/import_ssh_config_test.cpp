// The OpenSSH client configuration as saved servers: the parse of the file, and the import command
// through the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "config/import_ssh_config.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"

namespace quorvane::config {
namespace {

using test::read_file;
namespace fs = std::filesystem;

// Checks the reading of an OpenSSH client configuration at two levels. The table test calls
// parse_ssh_config directly and compares whole lists of entries, built with entry(), whose
// defaults are what a block without further lines gives. The import tests write a configuration
// under a temporary home, run the import command through the program, and look at the answer and
// at the servers.toml it leaves. What the parser keeps as written, such as ~ in a key path or an
// empty host, is filled in only by the import.
SshHostEntry entry(std::string alias, std::string host = "", std::string user = "", std::uint16_t port = 22,
                   std::optional<std::string> identity = std::nullopt) {
    return {std::move(alias), std::move(host), std::move(user), std::move(identity), port};
}

TEST(ParseSshConfig, TakesTheSubsetItKnowsAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<SshHostEntry> want;
    };
    // A block takes the first name without a wildcard; if there is none, it still yields an entry
    // with an empty alias. A repeated keyword keeps its last value, unlike ssh itself, which keeps
    // the first. A port that is no number or doesn't fit 16 bits, such as 70000, leaves 22 in
    // place. "HostName=h1" is one unknown word, so it sets nothing. IdentityFile without a value
    // gives an empty string, not an absent one.
    const Case cases[] = {
        {"several names, first one taken", "Host web db\n  HostName h1\n", {entry("web", "h1")}},
        {"wildcards skipped", "Host *.corp build\nHost *\nHost ?x\n", {entry("build"), entry(""), entry("")}},
        {"negation is a name", "Host !bastion\n", {entry("!bastion")}},
        {"keywords in any case", "Host a\nHOSTNAME h1\nhostName h2\n", {entry("a", "h2")}},
        {"= is no separator", "Host a\nHostName=h1\nPort = 2222\n", {entry("a")}},
        {"port forms", "Host a\nPort +2222\nHost b\nPort 70000\nHost c\nPort ssh\nHost d\nPort\nHost e\nPort 1\nPort 2\n", {entry("a", "", "", 2222), entry("b"), entry("c"), entry("d"), entry("e", "", "", 2)}},
        {"quotes stripped at the ends only", "Host a\nUser \"u\"\nHost b\nUser \"\"\nHost c\nHostName \"a\"b\"\n", {entry("a", "", "u"), entry("b"), entry("c", "a\"b")}},
        {"# starts a comment only at the line start", "# c\nHost a\n  # c\nHostName h1 # office\n", {entry("a", "h1 # office")}},
        {"identity files", "Host a\nIdentityFile ~/k1\nIdentityFile ~/k2\nHost b\nIdentityFile\n", {entry("a", "", "", 22, "~/k2"), entry("b", "", "", 22, "")}},
        {"Match does not close the block", "Host a\nMatch all\nUser u\n", {entry("a", "", "u")}},
        {"lines before the first Host apply to nothing", "User g\nPort 2\nHost a\n", {entry("a")}},
        {"Host without a value opens an unnamed block", "Host\nUser u\nHost b\n", {entry("", "", "u"), entry("b")}},
        {"CR LF line ends", "Host a\r\nHostName h\r\nPort 23\r\n", {entry("a", "h", "", 23)}},
        {"a byte-order mark hides the first Host", "\xef\xbb\xbfHost a\nUser u\nHost b\n", {entry("b")}},
        {"Unicode white space separates",
         "Host\xe3\x80\x80"
         "a\xc2\xa0"
         "b\nUser\tu\n",
         {entry("a", "", "u")}},
        {"no line end at the end", "Host a\nUser u", {entry("a", "", "u")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_ssh_config(c.text), c.want);
    }
}

// Each call is a separate exchange with the program, so a second import sees only what the first
// one stored. The whole answer is returned because callers look at either "ok" or "err".
Json import_answer() {
    auto lines = test::stdio_exchange({test::request(1, "import_ssh_config")});
    return test::answer_for(lines, 1);
}

TEST(ImportSshConfig, AddsEachNewHostOnceInFolderSshConfig) {
    test::TempHome home;
    ::setenv("USERNAME", "envuser", 1);
    const auto store = home.config_home() / "Quorvane" / "servers.toml";
    fs::create_directories(home.home() / ".ssh");
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // before the program reads it.
    std::ofstream(home.home() / ".ssh" / "config")
        << "Host *\n  User everyone\n"
           "Host web web2\n  HostName 10.0.0.1\n  Port +2222\n  User alice\n  IdentityFile ~/.ssh/id_ed25519\n"
           "Host saved\n"
           "Host bare\n"
           "Host web\n";
    // Stored beforehand with only its name in common with the "saved" block, which is enough for
    // the import to pass that block over.
    auto saved = test::stdio_exchange({test::request(1, "save_server", {{"server", {{"name", "saved"}, {"kind", "local"}}}})});
    ASSERT_TRUE(test::answer_for(saved, 1).contains("ok"));

    // The three are web, bare and the second web. "Host *" has no alias to import and "saved" is
    // already stored. Names are compared with the servers stored before the import, not with those
    // it is adding, so both web blocks come in.
    EXPECT_EQ(import_answer()["ok"], 3);
    auto lines = test::stdio_exchange({test::request(1, "load_config")});
    const auto config = test::answer_for(lines, 1)["ok"];
    const auto& servers = config["servers"];
    ASSERT_EQ(servers.size(), 4u);
    const auto& web = servers[1];
    EXPECT_EQ(web["name"], "web");
    EXPECT_EQ(web["host"], "10.0.0.1");
    EXPECT_EQ(web["port"], 2222);
    EXPECT_EQ(web["user"], "alice");
    EXPECT_EQ(web["auth"], "key");
    // The import replaces the leading ~ with the home directory; the parser left it as written.
    EXPECT_EQ(web["keyRef"], (home.home() / ".ssh/id_ed25519").string());
    EXPECT_EQ(web["folder"], "SSH config");
    EXPECT_EQ(web["kind"], "ssh");
    EXPECT_EQ(web["applyQuorPreset"], true);
    // Shows what stands in for missing lines: the alias becomes the host, the USERNAME variable
    // gives the user, and without a key file the login goes through the agent. The user under
    // "Host *" is not applied to other blocks.
    const auto& bare = servers[2];
    EXPECT_EQ(bare["name"], "bare");
    EXPECT_EQ(bare["host"], "bare");
    EXPECT_EQ(bare["user"], "envuser");
    EXPECT_EQ(bare["auth"], "agent");
    EXPECT_EQ(bare["keyRef"], nullptr);
    EXPECT_EQ(servers[3]["name"], "web");
    EXPECT_NE(servers[3]["id"], web["id"]);
    EXPECT_EQ(config["folders"], Json::parse(R"([{"name":"SSH config"}])"));

    // A repeated import finds all names stored, answers 0 and leaves the file the same byte for
    // byte.
    const auto before = read_file(store);
    EXPECT_EQ(import_answer()["ok"], 0);
    EXPECT_EQ(read_file(store), before);
    ::unsetenv("USERNAME");
}

TEST(ImportSshConfig, NoFileIsZeroAndAnUnreadableOneIsAnError) {
    test::TempHome home;
    const auto store = home.config_home() / "Quorvane" / "servers.toml";
    EXPECT_EQ(import_answer()["ok"], 0);
    EXPECT_FALSE(fs::exists(store));

    // A directory in the file's place makes the read fail whatever rights the test runs with,
    // which removing permissions would not do for root.
    fs::create_directories(home.home() / ".ssh" / "config");
    EXPECT_EQ(import_answer()["err"], "read config: Is a directory (os error 21)");
    fs::remove(home.home() / ".ssh" / "config");
    // The byte 0xff can't occur in UTF-8, so the text is refused as a whole and no entry is taken
    // from it.
    std::ofstream(home.home() / ".ssh" / "config") << "Host a\xff\n";
    EXPECT_EQ(import_answer()["err"], "read config: stream did not contain valid UTF-8");

    // Opening for output empties the file first, so the invalid byte is gone. A readable file
    // without a usable alias counts as zero, and no store is created for it.
    std::ofstream(home.home() / ".ssh" / "config") << "# only comments\nUser x\nHost *\n";
    EXPECT_EQ(import_answer()["ok"], 0);
    EXPECT_FALSE(fs::exists(store));
}

}  // namespace
}  // namespace quorvane::config
