// The whole update against a local HTTPS server: a manifest and a package signed with a key made
// for the test, installed over a stand-in for the running executable.
#include "update/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "update/minisign_keys.h"
#include "util/base64.h"
#include "util/json.h"

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string old_binary = "#!/bin/sh\necho old\n";
const std::string new_binary = "#!/bin/sh\necho new 2.20.0\n";

std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
    Json doc = {{"version", version},
                {"notes", "Faster panes"},
                {"pub_date", "2026-12-01T00:00:00Z"},
                {"platforms", {{std::string(platform_target()), {{"url", url}, {"signature", signature}}}}}};
    return doc.dump();
}

class UpdateServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto cert = test::run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                       (certs.path() / "key.pem").string(), "-out", ca_file().string()},
                                      "");
        ASSERT_EQ(cert.exit_code, 0) << cert.err;
        server = std::make_unique<test::BackgroundProgram>(
            std::vector<std::string>{"/usr/bin/python3", test::build::update_stub_script(), site.path().string(),
                                     ca_file().string(), (certs.path() / "key.pem").string()});
        auto line = server->wait_for_line("listening ");
        ASSERT_TRUE(line);
        origin = "https://127.0.0.1:" + line->substr(line->find(' ') + 1);
        executable = install.path() / "quorvane";
        test::write_file(executable, old_binary);
        ::chmod(executable.c_str(), 0755);
    }

    fs::path ca_file() const { return certs.path() / "cert.pem"; }
    UpdateSource source() const { return {origin + "/latest.json", keys.public_key(), ca_file().string()}; }

    // Publishes `package` under /quorvane.bin with the signature of `signed_data`.
    void publish(const std::string& version, const std::string& package, const std::string& signed_data) {
        test::write_file(site.path() / "quorvane.bin", package);
        std::string sig = util::base64_encode(keys.sign(signed_data));
        test::write_file(site.path() / "latest.json", manifest(version, origin + "/quorvane.bin", sig));
    }

    test::TempDir certs, site, install;
    test::MinisignKeys keys;
    std::unique_ptr<test::BackgroundProgram> server;
    std::string origin;
    fs::path executable;
};

TEST_F(UpdateServer, ANewerSignedReleaseReplacesTheExecutableKeepingItsMode) {
    publish("2.20.0", new_binary, new_binary);
    auto found = check_for_update(source(), "2.19.1", 15s);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "2.20.0");
    EXPECT_EQ((*found)->notes, "Faster panes");

    auto installed = install_update(source(), **found, executable);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(test::read_file(executable), new_binary);
    struct stat st {};
    ASSERT_EQ(::stat(executable.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Nothing of the download is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateServer, ATamperedPackageLeavesTheExecutableByteIdentical) {
    publish("2.20.0", new_binary + "# slipped in\n", new_binary);
    auto found = check_for_update(source(), "2.19.1", 15s);
    ASSERT_TRUE(found && *found);
    auto installed = install_update(source(), **found, executable);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "signature: the package does not match its signature");
    EXPECT_EQ(test::read_file(executable), old_binary);
    EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateServer, NoUpdateForTheSameOrAnOlderVersion) {
    for (const char* version : {"2.19.1", "2.18.0", "2.19.1-rc.1"}) {
        SCOPED_TRACE(version);
        publish(version, new_binary, new_binary);
        auto found = check_for_update(source(), "2.19.1", 15s);
        ASSERT_TRUE(found) << found.error();
        EXPECT_FALSE(*found);
    }
}

TEST_F(UpdateServer, CheckFailuresAreReported) {
    publish("2.20.0", new_binary, new_binary);
    auto missing = source();
    missing.manifest_url = origin + "/absent.json";
    auto plain = source();
    plain.manifest_url = "http://127.0.0.1:1/latest.json";
    auto to_plain = source();
    to_plain.manifest_url = origin + "/to-plain";
    auto untrusted = source();
    untrusted.ca_file = (install.path() / "quorvane").string();  // no certificate in it
    struct Case {
        const char* name;
        UpdateSource source;
        const char* error_part;
    };
    const Case cases[] = {
        {"missing manifest", missing, "404"},
        {"plain http", plain, "the update address must start with https://"},
        {"redirect to plain http", to_plain, "Protocol \"http\" not supported"},
        {"unknown certificate", untrusted, "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = check_for_update(c.source, "2.19.1", 15s);
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().find(c.error_part), std::string::npos) << found.error();
    }
}

TEST(UpdateManifest, ReadsThisPlatformsPackageOrSaysWhatIsMissing) {
    std::string target(platform_target());
    struct Case {
        const char* name;
        Json doc;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {
        {"complete", {{"version", "2.20.0"}, {"platforms", {{target, {{"url", "https://h/p"}, {"signature", "s"}}}}}}, nullptr},
        {"no version", {{"platforms", Json::object()}}, "manifest: no version"},
        {"other platform only",
         {{"version", "2.20.0"}, {"platforms", {{"windows-x86_64", {{"url", "https://h/p"}, {"signature", "s"}}}}}},
         "manifest: no package for "},
        {"plain http package",
         {{"version", "2.20.0"}, {"platforms", {{target, {{"url", "http://h/p"}, {"signature", "s"}}}}}},
         "manifest: the package address must start with https://"},
        {"unsigned", {{"version", "2.20.0"}, {"platforms", {{target, {{"url", "https://h/p"}}}}}}, "manifest: no signature for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_manifest(c.doc.dump(), target);
        if (!c.error) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->url, "https://h/p");
        } else {
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
        }
    }
    EXPECT_EQ(read_manifest("{", target).error(), "manifest: not a JSON object");
}

TEST(UpdatePortable, APortableCopyKeepsItsConfigurationBesideTheExecutable) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "app");
    fs::create_directories(dir.path() / "config" / "Quorvane");
    struct Case {
        const char* name;
        fs::path config, exe;
        bool portable;
    };
    const Case cases[] = {
        {"beside the executable", dir.path() / "app" / "servers.toml", dir.path() / "app" / "quorvane", true},
        {"through a dot-dot", dir.path() / "config" / ".." / "app" / "servers.toml", dir.path() / "app" / "quorvane", true},
        {"in the config folder", dir.path() / "config" / "Quorvane" / "servers.toml", dir.path() / "app" / "quorvane", false},
        {"in a folder below the executable's", dir.path() / "app" / "sub" / "servers.toml", dir.path() / "app" / "quorvane", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_portable(c.config, c.exe), c.portable);
    }
}

}  // namespace
}  // namespace quorvane::update
