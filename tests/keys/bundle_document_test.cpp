// The document inside a bundle: written in member order, read strictly with positions.
#include <gtest/gtest.h>

#include "keys/bundle_document.h"

namespace quorvane::keys {
namespace {

const std::string empty_document =
    R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[],"known_hosts":null})";

TEST(BundleDocument, EmptyBundleIsWrittenCompactInMemberOrder) {
    Bundle bundle;
    bundle.version = bundle_version;
    EXPECT_EQ(write_bundle_json(bundle), empty_document);
}

TEST(BundleDocument, FullBundleReadsBackToTheSameText) {
    Bundle bundle;
    bundle.version = 7;
    bundle.folders = {{"Prod"}};
    config::Server server;
    server.id = "s1";
    server.name =
        "w\xc3\xa9"
        "b \"1\"";
    server.keyRef = "~/.ssh/id_ed25519";
    bundle.servers = {server};
    config::Snippet snippet;
    snippet.id = "n1";
    snippet.name = "ls";
    snippet.body = "ls -la\n";
    bundle.snippets = {snippet};
    bundle.secrets = {{"s1", "pa\nss"}};
    bundle.keys = {{{"~/.ssh/id_ed25519", "/k"}, "id_ed25519", "AAEC"}};
    bundle.known_hosts = "h:22:ssh-ed25519 SHA256:x\n";
    auto text = write_bundle_json(bundle);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("keys":[{"refs":["~/.ssh/id_ed25519","/k"],"name":"id_ed25519","data_b64":"AAEC"}])"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("w\xc3\xa9"
                         "b \\\"1\\\""),
              std::string::npos)
        << "non-ASCII text is written as plain UTF-8";
    auto back = read_bundle_json(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, bundle);
}

TEST(BundleDocument, TextThatIsNotUtf8CannotBeSerialised) {
    Bundle bundle;
    bundle.secrets = {{"s", "\xff"}};
    auto text = write_bundle_json(bundle);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().rfind("serialize: ", 0), 0u) << text.error();
}

TEST(BundleDocument, AcceptedForms) {
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t version;
        std::optional<std::string> known_hosts;
        std::size_t keys;
    };
    const Case cases[] = {
        {"members in another order, others skipped",
         R"({"keys":[],"x":{"y":[1]},"secrets":{},"snippets":[],"servers":[],"folders":[],"version":4294967295,"known_hosts":"a b"})",
         4294967295u, "a b", 0},
        {"known_hosts absent", R"({"version":0,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[]})", 0, std::nullopt, 0},
        {"seven values in member order", R"([1,[],[],[],{},[],"k"])", 1, "k", 0},
        {"white space around", " \n" + empty_document + "\r\n\t", 1, std::nullopt, 0},
        {"key file members in any order",
         R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[{"data_b64":"","name":"n","extra":[{}],"refs":[]}]})",
         1, std::nullopt, 1},
        {"key file as three values", R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[[["r"],"n","AA=="]]})",
         1, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bundle = read_bundle_json(c.text);
        ASSERT_TRUE(bundle) << bundle.error();
        EXPECT_EQ(bundle->version, c.version);
        EXPECT_EQ(bundle->known_hosts, c.known_hosts);
        EXPECT_EQ(bundle->keys.size(), c.keys);
    }
    auto positional = read_bundle_json(R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[[["r"],"n","AA=="]]})");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->keys[0], (KeyFile{{"r"}, "n", "AA=="}));
}

TEST(BundleDocument, RefusedFormsNameTheFaultAndItsPlace) {
    const std::string head = R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},)";
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"keys missing", R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{}})",
         "missing field `keys` at line 1 column 66"},
        {"version missing", R"({"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[]})",
         "missing field `version` at line 1 column 64"},
        {"version twice", R"({"version":1,"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[]})",
         "duplicate field `version` at line 1 column 25"},
        {"negative version", R"({"version":-1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[]})",
         "invalid value: integer `-1`, expected u32 at line 1 column 14"},
        {"version past 32 bits", R"({"version":4294967296,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[]})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        {"fractional version", R"({"version":1.5,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[]})",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 15"},
        {"eight values", R"([1,[],[],[],{},[],null,0])", "trailing characters at line 1 column 25"},
        {"keys null", head + R"("keys":null})", "invalid type: null, expected a sequence at line 1 column 77"},
        {"key file without refs or name", head + R"("keys":[{"data_b64":""}]})",
         "missing field `refs` at line 1 column 89"},
        {"key file name twice", head + R"("keys":[{"refs":[],"name":"a","name":"b","data_b64":""}]})",
         "duplicate field `name` at line 1 column 106"},
        {"key file of two values", head + R"("keys":[[[],"n"]]})",
         "invalid length 2, expected struct KeyFile with 3 elements at line 1 column 82"},
        {"key file as a string", head + R"("keys":["n"]})",
         "invalid type: string \"n\", expected struct KeyFile at line 1 column 77"},
        {"secret not a text", head.substr(0, head.size() - 13) + R"("secrets":{"a":1},"keys":[]})",
         "invalid type: integer `1`, expected a string at line 1 column 70"},
        {"not an object", "true", "invalid type: boolean `true`, expected struct Bundle at line 1 column 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bundle = read_bundle_json(c.text);
        ASSERT_FALSE(bundle);
        EXPECT_EQ(bundle.error(), c.error);
    }
    for (std::string text : {empty_document + "x", std::string()}) {
        SCOPED_TRACE(text);
        auto bundle = read_bundle_json(text);
        ASSERT_FALSE(bundle);
        EXPECT_NE(bundle.error().find("at line 1, column"), std::string::npos) << bundle.error();
    }
}

}  // namespace
}  // namespace quorvane::keys
