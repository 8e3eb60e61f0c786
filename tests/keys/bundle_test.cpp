// Export and import bundles against a real Secret Service (see support/with_secret_service): what
// travels, what an import changes and in which order it stops, and the file's own checks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "config/store.h"
#include "keys/bundle.h"
#include "keys/bundle_document.h"
#include "keys/bundle_seal.h"
#include "keys/known_hosts.h"
#include "secrets/secrets.h"
#include "support/build_paths.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"
#include "util/base64.h"

namespace quorvane::keys {
namespace {

using test::mode_of;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;
using test::TempDir;
using test::TempHome;

const std::string password = "correct horse";

config::Server server(std::string id, std::string name, std::optional<std::string> key_ref = std::nullopt) {
    config::Server s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.host = "h";
    s.keyRef = std::move(key_ref);
    return s;
}

config::Snippet snippet(std::string id, std::string body) {
    config::Snippet s;
    s.id = std::move(id);
    s.name = "n";
    s.body = std::move(body);
    return s;
}

void store(const config::Config& config) { ASSERT_TRUE(config::write_store(config)); }

config::Config stored() {
    auto config = config::read_store();
    EXPECT_TRUE(config) << config.error();
    return config ? *config : config::Config{};
}

Bundle opened(const fs::path& file) {
    auto document = open_bundle(read_file(file), password);
    EXPECT_TRUE(document) << document.error();
    auto bundle = read_bundle_json(document ? *document : "");
    EXPECT_TRUE(bundle) << bundle.error();
    return bundle ? *bundle : Bundle{};
}

void seal_to(const fs::path& file, const std::string& document) {
    auto sealed = seal_bundle(document, password);
    ASSERT_TRUE(sealed) << sealed.error();
    write_file(file, *sealed);
}

std::string document_with_keys(const std::string& keys, const std::string& servers = "[]") {
    return R"({"version":1,"folders":[],"servers":)" + servers + R"(,"snippets":[],"secrets":{},"keys":)" + keys + "}";
}

TEST(BundleExport, EmptyStoreOpensWithAnIndependentImplementation) {
    TempHome home;
    TempDir out;
    const auto file = out.path() / "backup.qvex";
    auto summary = bundle_export(file.string(), password, true);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->servers, 0u);
    EXPECT_EQ(summary->secrets, 0u);
    EXPECT_EQ(summary->keys, 0u);
    const std::string document =
        R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[],"known_hosts":null})";
    const auto first = read_file(file);
    EXPECT_EQ(first.size(), document.size() + 49);
    EXPECT_EQ(mode_of(file), 0600u);

    auto python = test::run_program({"/usr/bin/python3", test::build::open_bundle_script(), file.string()}, password);
    ASSERT_EQ(python.exit_code, 0) << python.err;
    EXPECT_EQ(python.out, document);

    // A second export over the first replaces it, with a fresh salt and nonce; both open.
    ASSERT_TRUE(bundle_export(file.string(), password, true));
    const auto second = read_file(file);
    EXPECT_NE(first, second);
    EXPECT_NE(first.substr(5, 28), second.substr(5, 28));
    EXPECT_EQ(open_bundle(first, password), document);
    EXPECT_EQ(open_bundle(second, password), document);
}

TEST(BundleExport, CarriesSecretsAndOneKeyFilePerContent) {
    TempHome home;
    TempDir out;
    const auto ssh = home.home() / ".ssh";
    write_file(ssh / "id_ed25519", "KEY-A");
    write_file(out.path() / "copy" / "same_bytes", "KEY-A");
    write_file(out.path() / "one" / "id_ed25519.2", "KEY-B");
    write_file(out.path() / "two" / "id_ed25519", "KEY-C");
    config::Config config = config::default_config();
    config.folders = {{"F"}};
    config.servers = {
        server("a", "with secret", "  ~/.ssh/id_ed25519 \t"),
        server("", "no id", "~/.ssh/id_ed25519"),
        server("c", "same bytes", (out.path() / "copy" / "same_bytes").string()),
        server("d", "named .2", (out.path() / "one" / "id_ed25519.2").string()),
        server("e", "third", (out.path() / "two" / "id_ed25519").string()),
        server("f", "deleted key", (out.path() / "gone").string()),
        server("g", "blank key", "   "),
    };
    config.snippets = {snippet("n1", "echo")};
    store(config);
    ASSERT_TRUE(secrets::secret_set("a", "pw-a"));
    ASSERT_TRUE(secrets::secret_set("", "never exported"));
    write_file(known_hosts_path(), "h:22:ssh-ed25519 SHA256:x\n");

    const auto file = out.path() / "b.qvex";
    auto summary = bundle_export(file.string(), password, true);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->servers, 7u);
    EXPECT_EQ(summary->secrets, 1u);
    EXPECT_EQ(summary->keys, 3u);
    auto bundle = opened(file);
    EXPECT_EQ(bundle.servers, config.servers) << "servers travel with their key paths untouched";
    EXPECT_EQ(bundle.folders, config.folders);
    EXPECT_EQ(bundle.snippets, config.snippets);
    EXPECT_EQ(bundle.secrets, (config::StringMap{{"a", "pw-a"}}));
    EXPECT_EQ(bundle.known_hosts, "h:22:ssh-ed25519 SHA256:x\n");
    const std::vector<KeyFile> want = {
        {{"~/.ssh/id_ed25519", (out.path() / "copy" / "same_bytes").string()}, "id_ed25519", util::base64_encode("KEY-A")},
        {{(out.path() / "one" / "id_ed25519.2").string()}, "id_ed25519.2", util::base64_encode("KEY-B")},
        {{(out.path() / "two" / "id_ed25519").string()}, "id_ed25519.3", util::base64_encode("KEY-C")},
    };
    EXPECT_EQ(bundle.keys, want);

    auto without_keys = bundle_export(file.string(), password, false);
    ASSERT_TRUE(without_keys);
    EXPECT_EQ(without_keys->keys, 0u);
    EXPECT_TRUE(opened(file).keys.empty());
}

TEST(BundleExport, AFailedExportLeavesTheEarlierFileWhole) {
    TempHome home;
    TempDir out;
    const auto file = out.path() / "b.qvex";
    ASSERT_TRUE(bundle_export(file.string(), password, false));
    const auto before = read_file(file);

    auto empty = bundle_export(file.string(), "", false);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "password must not be empty");

    config::Config config = config::default_config();
    config.servers = {server("s", std::string(4000, 'x'))};
    store(config);
    {
        test::FileSizeLimit limit(before.size() + 100);  // a disk that fills up during the write
        auto failed = bundle_export(file.string(), password, false);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "write " + file.string() + ": File too large (os error 27)");
    }
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST(BundleExport, WhatImportCouldNotReadIsNotWritten) {
    TempHome home;
    TempDir out;
    // Large key files, each different, whose Base64 comes to more than import reads.
    config::Config config = config::default_config();
    std::mt19937 random(7);
    for (int i = 0; i < 52; ++i) {
        std::string bytes(1000 * 1000, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        const auto key = out.path() / "keys" / ("k" + std::to_string(i));
        write_file(key, bytes);
        config.servers.push_back(server("s" + std::to_string(i), "n", key.string()));
    }
    store(config);
    const auto file = out.path() / "b.qvex";
    auto refused = bundle_export(file.string(), password, true);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("export too large: ")) << refused.error();
    EXPECT_TRUE(refused.error().ends_with(" bytes, more than the 64 MiB an import can read; export without the key files"))
        << refused.error();
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(bundle_export(file.string(), password, false));
    EXPECT_TRUE(opened(file).keys.empty());
}

TEST(BundleRoundTrip, RestoresEverythingInAFreshInstallation) {
    TempDir out;
    const auto file = out.path() / "move.qvex";
    config::Config config = config::default_config();
    {
        TempHome from;
        write_file(from.home() / ".ssh" / "id_ed25519", "KEY-1\n");
        write_file(out.path() / "a" / "id_ed25519", "KEY-2\n");
        write_file(out.path() / "b" / "id_ed25519", "KEY-3\n");
        config.folders = {{"Prod"}, {"prod"}};
        config.servers = {server("s1", "one", "~/.ssh/id_ed25519"), server("s2", "two", (out.path() / "a" / "id_ed25519").string()),
                          server("s3", "three", (out.path() / "b" / "id_ed25519").string())};
        config.snippets = {snippet("n1", "uptime")};
        store(config);
        ASSERT_TRUE(secrets::secret_set("s1", "pass one"));
        ASSERT_TRUE(secrets::secret_set("s2", "pass two"));
        write_file(known_hosts_path(), "h:22:ssh-ed25519 SHA256:abc\n");
        auto summary = bundle_export(file.string(), password, true);
        ASSERT_TRUE(summary) << summary.error();
        EXPECT_EQ(summary->keys, 3u);
        // The other machine's keyring knows nothing of these servers.
        ASSERT_TRUE(secrets::secret_delete("s1"));
        ASSERT_TRUE(secrets::secret_delete("s2"));
    }
    TempHome to;
    auto summary = bundle_import(file.string(), password);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->added, 3u);
    EXPECT_EQ(summary->updated, 0u);
    EXPECT_EQ(summary->secrets, 2u);
    EXPECT_EQ(summary->keys, 3u);

    auto now = stored();
    EXPECT_EQ(now.folders, config.folders);
    EXPECT_EQ(now.snippets, config.snippets);
    ASSERT_EQ(now.servers.size(), 3u);
    EXPECT_EQ(now.servers[0].keyRef, "keys/id_ed25519");
    EXPECT_EQ(now.servers[1].keyRef, "keys/id_ed25519.2");
    EXPECT_EQ(now.servers[2].keyRef, "keys/id_ed25519.3");
    const auto keys = config::data_dir() / "keys";
    EXPECT_EQ(mode_of(keys), 0700u);
    int n = 1;
    for (const auto* name : {"id_ed25519", "id_ed25519.2", "id_ed25519.3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(keys / name), "KEY-" + std::to_string(n++) + "\n");
        EXPECT_EQ(mode_of(keys / name), 0600u);
    }
    EXPECT_EQ(secrets::secret_get("s1"), "pass one");
    EXPECT_EQ(secrets::secret_get("s2"), "pass two");
    EXPECT_EQ(read_file(known_hosts_path()), "h:22:ssh-ed25519 SHA256:abc\n");
}

TEST(BundleImport, RefusesBeforeChangingAnything) {
    TempHome home;
    TempDir out;
    config::Config config = config::default_config();
    config.servers = {server("s", "kept")};
    store(config);
    const auto servers_toml = read_file(config::store_file_path());

    write_file(out.path() / "short", std::string(bundle_magic) + std::string(43, '\0'));
    write_file(out.path() / "magic", "QVEX2" + std::string(200, '\0'));
    seal_to(out.path() / "empty", "");
    seal_to(out.path() / "unsafe", document_with_keys(R"([{"refs":[],"name":"../x","data_b64":""}])",
                                                      R"([{"id":"new","name":"n"}])"));
    seal_to(out.path() / "bad data", document_with_keys(R"([{"refs":[],"name":"../x","data_b64":"A"}])"));
    seal_to(out.path() / "no keys member", R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{}})");
    struct Case {
        const char* file;
        std::string password;
        std::string error;
    };
    const Case cases[] = {
        {"missing", password, "read " + (out.path() / "missing").string() + ": No such file or directory (os error 2)"},
        {"short", password, "not a Quorvane export file"},
        {"magic", password, "not a Quorvane export file"},
        {"empty", "wrong", "wrong master password (or corrupted file)"},
        {"empty", "", "wrong master password (or corrupted file)"},
        {"unsafe", password, "unsafe key file name in bundle: ../x"},
        {"bad data", password, "invalid key data: invalid length 1, not a multiple of 4"},
        {"no keys member", password, "invalid bundle: missing field `keys` at line 1 column 66"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto result = bundle_import((out.path() / c.file).string(), c.password);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    auto empty = bundle_import((out.path() / "empty").string(), password);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().rfind("invalid bundle: ", 0), 0u) << empty.error();

    EXPECT_EQ(read_file(config::store_file_path()), servers_toml);
    EXPECT_FALSE(fs::exists(known_hosts_path()));
    EXPECT_FALSE(fs::exists(out.path() / "x"));
    EXPECT_FALSE(fs::exists(config::data_dir().parent_path() / "x"));
}

// The import's error text, from a child process whose address space may grow by only 256 MiB
// and which an alarm ends after 20 seconds: a file read whole, or a FIFO waited on, shows as a
// crash or a hang rather than as a slow pass.
std::string import_error_in_bounded_child(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    std::ifstream status("/proc/self/status");
    rlim_t in_use = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) in_use = rlim_t(std::stoull(line.substr(7))) * 1024;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory alone is far larger
        const rlimit cap{in_use + (rlim_t{256} << 20), in_use + (rlim_t{256} << 20)};
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        ::alarm(20);
        // Nothing may leave this block: the child must never go on as a copy of the test program.
        std::string text;
        try {
            auto result = bundle_import(path, password);
            text = result ? "imported" : result.error();
        } catch (const std::exception& e) {
            text = std::string("threw ") + e.what();
        }
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    if (WIFSIGNALED(wait_status)) return "killed by signal " + std::to_string(WTERMSIG(wait_status));
    return text;
}

// A sparse file of 2 GiB that begins with `head`.
void write_huge(const fs::path& p, const std::string& head) {
    write_file(p, head);
    ASSERT_EQ(::truncate(p.c_str(), off_t{2} << 30), 0);
}

TEST(BundleImport, WhatCannotBeABundleIsRefusedWithoutReadingIt) {
    TempHome home;
    TempDir out;
    const auto fifo = out.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write_huge(out.path() / "huge", std::string(bundle_magic));
    write_huge(out.path() / "huge other", "PK\x03\x04");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"/dev/zero", "read /dev/zero: not a regular file"},
        {fifo.string(), "read " + fifo.string() + ": not a regular file"},
        {out.path().string(), "read " + out.path().string() + ": not a regular file"},
        {(out.path() / "huge").string(), "read " + (out.path() / "huge").string() + ": larger than 64 MiB, too large for an export file"},
        {(out.path() / "huge other").string(), "not a Quorvane export file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(import_error_in_bounded_child(c.path), c.error);
    }
}

TEST(BundleImport, MergesServersByIdFoldersByNameSnippetsById) {
    TempHome home;
    TempDir out;
    config::Config config = config::default_config();
    config.folders = {{"F"}};
    config.servers = {server("s1", "old"), server("s0", "other")};
    config.snippets = {snippet("n1", "stored")};
    store(config);
    seal_to(out.path() / "b", R"({"version":4294967295,"folders":[{"name":"F"},{"name":"f"},{"name":"f"}],)"
                              R"("servers":[{"id":"s1","name":"new"},{"id":"s9","name":"first"},{"id":"s9","name":"second"}],)"
                              R"("snippets":[{"id":"n1","name":"n","body":"bundle"},{"id":"n2","name":"n","body":"b"},)"
                              R"({"name":"n","body":"x"},{"name":"n","body":"y"}],)"
                              R"("secrets":{"ghost":"boo"},"keys":[],"known_hosts":null})");
    auto summary = bundle_import((out.path() / "b").string(), password);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->added, 1u);
    EXPECT_EQ(summary->updated, 2u);
    EXPECT_EQ(summary->secrets, 1u);
    EXPECT_EQ(summary->keys, 0u);
    auto now = stored();
    ASSERT_EQ(now.servers.size(), 3u);
    EXPECT_EQ(now.servers[0].name, "new");
    EXPECT_EQ(now.servers[1].name, "other");
    EXPECT_EQ(now.servers[2].name, "second");
    EXPECT_EQ(now.folders, (std::vector<config::Folder>{{"F"}, {"f"}}));
    ASSERT_EQ(now.snippets.size(), 3u);
    EXPECT_EQ(now.snippets[0].body, "stored");
    EXPECT_EQ(now.snippets[1].id, "n2");
    EXPECT_EQ(now.snippets[2].body, "x");
    EXPECT_EQ(secrets::secret_get("ghost"), "boo");
    EXPECT_FALSE(fs::exists(config::data_dir() / "keys")) << "no key files, no keys folder";
    EXPECT_FALSE(fs::exists(known_hosts_path())) << "a null known_hosts leaves it alone";
}

TEST(BundleImport, KeyFilesNeverReplaceAnotherKey) {
    TempHome home;
    TempDir out;
    const auto keys = config::data_dir() / "keys";
    write_file(keys / "id_ed25519", "MINE");
    write_file(out.path() / "elsewhere", "SAFE");
    fs::create_symlink(out.path() / "elsewhere", keys / "planted");
    const std::string data_mine = util::base64_encode("MINE"), data_theirs = util::base64_encode("THEIRS");
    seal_to(out.path() / "b",
            document_with_keys(R"([{"refs":["r1"],"name":"id_ed25519","data_b64":")" + data_theirs + R"("},)"
                                                                                                     R"({"refs":["r2"],"name":"id_ed25519","data_b64":")" +
                                   data_mine + R"("},)"
                                               R"({"refs":["r3"],"name":"id_ed25519","data_b64":")" +
                                   data_theirs + R"("},)"
                                                 R"({"refs":["r4"],"name":"planted","data_b64":")" +
                                   data_theirs + R"("}])",
                               R"([{"id":"a","name":"a","keyRef":" r1 "},{"id":"b","name":"b","keyRef":"r2"},)"
                               R"({"id":"c","name":"c","keyRef":"r3"},{"id":"d","name":"d","keyRef":"r4"},)"
                               R"({"id":"e","name":"e","keyRef":"unlisted "}])"));
    auto summary = bundle_import((out.path() / "b").string(), password);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->keys, 4u);
    EXPECT_EQ(read_file(keys / "id_ed25519"), "MINE");
    EXPECT_EQ(read_file(keys / "id_ed25519.2"), "THEIRS");
    EXPECT_FALSE(fs::exists(keys / "id_ed25519.3")) << "equal content reuses its file";
    EXPECT_EQ(read_file(out.path() / "elsewhere"), "SAFE");
    EXPECT_EQ(read_file(keys / "planted.2"), "THEIRS");
    auto now = stored();
    ASSERT_EQ(now.servers.size(), 5u);
    EXPECT_EQ(now.servers[0].keyRef, "keys/id_ed25519.2");
    EXPECT_EQ(now.servers[1].keyRef, "keys/id_ed25519");
    EXPECT_EQ(now.servers[2].keyRef, "keys/id_ed25519.2");
    EXPECT_EQ(now.servers[3].keyRef, "keys/planted.2");
    EXPECT_EQ(now.servers[4].keyRef, "unlisted ");
}

TEST(BundleCommands, AnswerTheirSummariesThroughTheProgram) {
    TempHome home;
    TempDir out;
    const auto file = (out.path() / "b.qvex").string();
    auto lines = test::stdio_exchange({
        test::request(1, "export_bundle", {{"path", file}, {"password", password}, {"includeKeys", "yes"}}),
        test::request(2, "export_bundle", {{"path", file}, {"password", password}, {"includeKeys", false}}),
    });
    // A host runs tasks side by side: the import waits for the export's answer.
    auto imported = test::stdio_exchange({test::request(3, "import_bundle", {{"path", file}, {"password", password}})});
    EXPECT_EQ(test::answer_for(lines, 1)["err"],
              "invalid args `includeKeys` for command `export_bundle`: invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(test::answer_for(lines, 2)["ok"].dump(), R"({"servers":0,"secrets":0,"keys":0})");
    EXPECT_EQ(test::answer_for(imported, 3)["ok"].dump(), R"({"added":0,"updated":0,"secrets":0,"keys":0,"notStored":[]})");
}

}  // namespace
}  // namespace quorvane::keys
