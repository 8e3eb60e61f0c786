// The JSON forms the page receives: key order, nulls, number texts.
#include <gtest/gtest.h>

#include <cmath>

#include "util/float_text.h"
#include "config/json_read.h"
#include "config/json_write.h"

namespace quorvane::config {
namespace {

// The whole text is compared, so a moved, renamed or dropped key fails here. It also fixes the
// defaults: an unset folder is null while an unset host is the empty string, and empty lists are
// written as [].
TEST(JsonWrite, ServerCarriesAll21KeysInOrder) {
    Server s;
    s.name = "a";
    EXPECT_EQ(write_server_json(s).dump(),
              R"({"id":"","kind":"ssh","name":"a","folder":null,"path":null,"coordAllowed":false,"daemonPersist":false,)"
              R"("host":"","port":22,"user":"","auth":"key","keyRef":null,"jump":null,"term":"xterm-256color",)"
              R"("startup":null,"cwd":null,"applyQuorPreset":false,"forwards":[],"color":null,"tags":[],"env":[]})");
}

TEST(JsonWrite, ServerRoundTrips) {
    Server s;
    s.id = "i";
    // A control character, a quote and a backslash must come out escaped, while the two-byte é
    // passes through unescaped, as the check on the dumped name shows.
    s.name = "n\x01\"\\é";
    // An empty folder is not the same as no folder. Were it written as null, the value read back
    // would no longer equal s.
    s.folder = "";
    s.forwards = {{1, "h", 2}};
    s.env = {{"K", "v"}};
    s.tags = {"t"};
    auto json = write_server_json(s);
    EXPECT_EQ(json["forwards"].dump(), R"([{"localPort":1,"remoteHost":"h","remotePort":2}])");
    EXPECT_EQ(json["name"].dump(), "\"n\\u0001\\\"\\\\é\"");
    auto back = read_server_value(Json::parse(json.dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
}

TEST(JsonWrite, ListsAndFloats) {
    Config c = default_config();
    // Widened to double, 1.2f is 1.2000000476837158. The text must still be 1.2, so the number has
    // to be formatted as a float.
    c.settings.lineHeight = 1.2f;
    // JSON has no NaN or infinity, so these settings and the NaN budget of a project are expected
    // as null.
    c.settings.letterSpacing = NAN;
    c.settings.minContrast = 1.05f;
    c.settings.budgetUsd = INFINITY;
    c.projects = {{"/p", true, 12.5, false}, {"/q", false, NAN, false}};
    Snippet plain;
    plain.name = "n";
    plain.body = "b";
    // The two snippets differ only in their schedule. The unset one must leave the key out
    // altogether, so its object closes right after coordOnly; the set one adds the key last.
    Snippet scheduled = plain;
    scheduled.schedule = Json("x");
    c.snippets = {plain, scheduled};
    c.folders = {{"A"}};
    const auto json = write_config_json(c);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "settings", "folders", "servers", "snippets", "projects"}));
    EXPECT_EQ(json["settings"].size(), 60u);
    const auto text = json.dump();
    for (const char* part : {R"("lineHeight":1.2,"letterSpacing":null,)", R"("minContrast":1.05,)", R"("budgetUsd":null,)",
                             R"("folders":[{"name":"A"}])",
                             R"("projects":[{"path":"/p","coord":true,"budgetUsd":12.5,"daemon":false},{"path":"/q","coord":false,"budgetUsd":null,"daemon":false}])",
                             R"({"id":"","name":"n","body":"b","sendEnter":false,"host":"","cwd":"","kind":"","coordOnly":false},)",
                             R"("coordOnly":false,"schedule":"x"})"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n"
                                                      << text;
    }
    // What load_config answers can be sent back whole.
    auto settings = read_settings_json(Json::parse(json["settings"].dump()));
    // The settings text holds nulls for letterSpacing and budgetUsd, so the reader has to accept
    // what the writer produced for non-finite numbers.
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->lineHeight, 1.2f);
}

TEST(NumberText, Styles) {
    using util::FloatStyle;
    // Each value is written in two styles. The json style turns to an exponent at 1e-6 and at
    // 1e16, where the toml_found style writes out the digits: 1e16 gives 1e+16 in one and
    // 10000000000000000.0 in the other.
    struct Case {
        double value;
        const char* json;
        const char* toml;
    };
    // Whole numbers keep a ".0" and zero keeps its sign. 9999999999999998.0 is the last double
    // below 1e16, so it shows that the switch to an exponent comes no earlier.
    const Case cases[] = {
        {0.0, "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0"},
        {12.5, "12.5", "12.5"},
        {5.0, "5.0", "5.0"},
        {0.00001, "0.00001", "0.00001"},
        {1e-6, "1e-6", "0.000001"},
        {1e16, "1e+16", "10000000000000000.0"},
        {1.5e16, "1.5e+16", "15000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
        {-INFINITY, "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(util::float_text(c.value, FloatStyle::json), c.json);
        EXPECT_EQ(util::float_text(c.value, FloatStyle::toml_found), c.toml);
    }
    // The argument type decides the digits: as a float 1.05 is enough to identify the value, but
    // the same value widened to double needs 1.0499999523162842.
    EXPECT_EQ(util::float_text(1.05f, FloatStyle::json), "1.05");
    EXPECT_EQ(util::float_text(static_cast<double>(1.05f), FloatStyle::toml_value), "1.0499999523162842");
    // The two TOML styles also differ for NaN: toml_found gives NaN, while toml_value gives lower
    // case and keeps the minus sign.
    EXPECT_EQ(util::float_text(NAN, FloatStyle::toml_found), "NaN");
    EXPECT_EQ(util::float_text(-NAN, FloatStyle::toml_value), "-nan");
}

}  // namespace
}  // namespace quorvane::config
