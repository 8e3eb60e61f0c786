// Records read from the page's JSON arguments: the exact texts the page shows, member order,
// positional forms and the null rules.
#include <gtest/gtest.h>

#include <cmath>

#include "config/json_read.h"
#include "config/json_write.h"

namespace quorvane::config {
namespace {

// Reads servers, forwards, variables, settings, snippets and projects from parsed JSON values and
// fixes both the resulting records and the exact error texts. Refused inputs are tables of
// ErrorCase, which expect_errors parses and hands to the reader under test. Records come as
// objects or as arrays in field order, and both forms are tried. Because Json::parse sorts an
// object's members, the first error reported follows key order, not the order in the text.
struct ErrorCase {
    const char* name;
    const char* json;
    const char* error;
};

// Takes the reader as a parameter, so one helper serves readers with different result types.
// ASSERT_FALSE returns from this helper only: the remaining cases of the table are skipped, but
// the calling test goes on.
template <class Read>
void expect_errors(Read read, std::initializer_list<ErrorCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read(Json::parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(ServerValue, OnlyNameGivesTheDefaults) {
    // "Name" is not taken for "name", and members the record doesn't know are ignored whatever
    // they hold.
    auto s = read_server_value(Json::parse(R"({"name":"a","Name":1,"extra":{"x":[null]}})"));
    ASSERT_TRUE(s) << s.error();
    Server expected;
    expected.name = "a";
    // Comparing whole records covers the fields not listed below. The literal checks are still
    // needed, since a changed default would change both sides of this comparison alike.
    EXPECT_EQ(*s, expected);
    EXPECT_EQ(s->kind, "ssh");
    EXPECT_EQ(s->auth, "key");
    EXPECT_EQ(s->term, "xterm-256color");
    EXPECT_EQ(s->port, 22);
}

// An optional text tells null from "": null leaves it without a value, while "" is a value that
// happens to be empty. A plain text such as name refuses null.
TEST(ServerValue, OptionalTextsTellNullFromEmpty) {
    auto null_folder = read_server_value(Json::parse(R"({"name":"a","folder":null})"));
    auto empty_folder = read_server_value(Json::parse(R"({"name":"a","folder":""})"));
    ASSERT_TRUE(null_folder && empty_folder);
    EXPECT_FALSE(null_folder->folder);
    EXPECT_EQ(empty_folder->folder, "");
}

TEST(ServerValue, PositionalForm) {
    // The order is id, kind, name. Name is third and required, so three elements are the fewest
    // that can be read; the fields after it take their defaults.
    auto s = read_server_value(Json::parse(R"(["i","ssh","n"])"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->id, "i");
    EXPECT_EQ(s->name, "n");
    EXPECT_EQ(s->port, 22);
    auto forwards = read_forward_list_value(Json::parse(R"([[8080,"h",80]])"));
    ASSERT_TRUE(forwards);
    EXPECT_EQ(*forwards, (std::vector<Forward>{{8080, "h", 80}}));
}

TEST(ServerValue, Errors) {
    Server named;
    named.name = "n";
    Json long_array = Json::array();
    // Going over an object yields its values without their keys, which gives the positional form
    // of a full server. Its 21 values and the one added below make the 22 in the expected error.
    for (const auto& v : write_server_json(named)) long_array.push_back(v);
    long_array.push_back("one more");
    // A wrong type is reported before a missing name, and "host" before "port" by key order. An
    // empty array gives "invalid length 2" because id and kind may be left out, and the first
    // element that can't be is name at index 2. Numbers aren't converted: 22.0 and "22" are
    // refused as a port. The text from long_array.dump() is a temporary that lives until this call
    // ends, so the pointer in its ErrorCase stays valid while the table is used.
    expect_errors(read_server_value, {
                                         {"empty object", "{}", "missing field `name`"},
                                         {"only Name", R"({"Name":"a"})", "missing field `name`"},
                                         {"null name", R"({"name":null})", "invalid type: null, expected a string"},
                                         {"port too large", R"({"name":"a","port":65536})", "invalid value: integer `65536`, expected u16"},
                                         {"port negative", R"({"name":"a","port":-1})", "invalid value: integer `-1`, expected u16"},
                                         {"port whole float", R"({"name":"a","port":22.0})", "invalid type: floating point `22.0`, expected u16"},
                                         {"port digits", R"({"name":"a","port":"22"})", "invalid type: string \"22\", expected u16"},
                                         {"port null", R"({"name":"a","port":null})", "invalid type: null, expected u16"},
                                         {"flag as 1", R"({"name":"a","coordAllowed":1})", "invalid type: integer `1`, expected a boolean"},
                                         {"tags a string", R"({"name":"a","tags":"x"})", "invalid type: string \"x\", expected a sequence"},
                                         {"tags with a number", R"({"name":"a","tags":["b",1]})", "invalid type: integer `1`, expected a string"},
                                         {"host sorts before port", R"({"port":"x","host":5,"name":"a"})", "invalid type: integer `5`, expected a string"},
                                         {"host before the missing name", R"({"host":5})", "invalid type: integer `5`, expected a string"},
                                         {"a string", R"("srv")", "invalid type: string \"srv\", expected struct Server"},
                                         {"null", "null", "invalid type: null, expected struct Server"},
                                         {"empty array", "[]", "invalid length 2, expected struct Server with 21 elements"},
                                         {"two strings", R"(["i","ssh"])", "invalid length 2, expected struct Server with 21 elements"},
                                         {"bad second element first", R"(["i",1])", "invalid type: integer `1`, expected a string"},
                                         {"22 elements", long_array.dump().c_str(), "invalid length 22, expected fewer elements in array"},
                                         {"forwards null", R"({"name":"a","forwards":null})", "invalid type: null, expected a sequence"},
                                         {"forward a number", R"({"name":"a","forwards":[{"localPort":1,"remoteHost":"","remotePort":2},7]})",
                                          "invalid type: integer `7`, expected struct Forward"},
                                         {"forward missing ports", R"({"name":"a","forwards":[{"remoteHost":""}]})", "missing field `localPort`"},
                                         {"env missing both", R"({"name":"a","env":[{}]})", "missing field `key`"},
                                         {"env missing value", R"({"name":"a","env":[{"key":"K"}]})", "missing field `value`"},
                                         {"env null value", R"({"name":"a","env":[{"key":"K","value":null}]})", "invalid type: null, expected a string"},
                                     });
}

TEST(ForwardValue, PortsAndLengths) {
    // 0 and 65535 are the two ends of the 16-bit range, and both are accepted as ports; an empty
    // remote host is accepted too.
    auto edges = read_forward_list_value(Json::parse(R"([{"localPort":0,"remoteHost":"","remotePort":65535}])"));
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->at(0).remotePort, 65535);
    // All three elements of a positional forward are needed, so [1,"h"] stops at length 2. One
    // element too many is refused as well, with the full length of 4 in the message.
    expect_errors(read_forward_list_value, {
                                               {"port fraction", R"([{"localPort":8080.5,"remoteHost":"h","remotePort":1}])",
                                                "invalid type: floating point `8080.5`, expected u16"},
                                               {"too short", R"([[1,"h"]])", "invalid length 2, expected struct Forward with 3 elements"},
                                               {"too long", R"([[1,"h",2,3]])", "invalid length 4, expected fewer elements in array"},
                                               {"not a list", R"({"localPort":1})", "invalid type: map, expected a sequence"},
                                           });
    // A variable is a pair of key and value. The single text "K=v" is not split at the equals sign
    // but refused as the wrong type.
    expect_errors(read_env_list_value, {
                                           {"too short", R"([["K"]])", "invalid length 1, expected struct EnvVar with 2 elements"},
                                           {"bare text", R"(["K=v"])", "invalid type: string \"K=v\", expected struct EnvVar"},
                                       });
}

TEST(SettingsValue, DefaultsAndConversions) {
    // Every settings field has a default, so an empty object and an empty array are both complete.
    // The third input has only unknown keys, "FontSize" among them because of its capital.
    for (const char* empty : {"{}", "[]", R"({"FontSize":3,"other":{"a":[null]}})"}) {
        auto s = read_settings_json(Json::parse(empty));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(*s, default_settings());
    }
    // 4294967295 is the largest 32-bit unsigned value. Whole numbers are accepted for
    // floating-point fields, so 2 and 5 become 2.0 and 5.0. 1e300 is far beyond the range of a
    // float, about 3.4e38, and becomes infinity instead of an error. An empty theme stays empty
    // and is not replaced by the default.
    auto s = read_settings_json(Json::parse(
        R"({"fontSize":4294967295,"lineHeight":2,"budgetUsd":5,"letterSpacing":1e300,"theme":"","keybinds":{"a":"b"}})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->fontSize, 4294967295u);
    EXPECT_EQ(s->lineHeight, 2.0f);
    EXPECT_EQ(s->budgetUsd, 5.0);
    // isinf is true for both infinities, so the sign is checked as well.
    EXPECT_TRUE(std::isinf(s->letterSpacing) && s->letterSpacing > 0);
    EXPECT_EQ(s->theme, "");
    EXPECT_EQ(s->keybinds, (StringMap{{"a", "b"}}));

    // Theme comes first in the positional form, so one element sets it and the rest keep their
    // defaults.
    auto positional = read_settings_json(Json::parse(R"(["dracula"])"));
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->theme, "dracula");
    EXPECT_EQ(positional->fontSize, 14u);
}

TEST(SettingsValue, NullFloatsTakeTheirDefault) {
    // load_config answers a float that is not finite as null; the page sends that back on save.
    auto s = read_settings_json(Json::parse(R"({"lineHeight":null,"letterSpacing":null,"minContrast":null,"budgetUsd":null})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, default_settings());
    auto projects = read_project_list_value(Json::parse(R"([{"path":"/p","budgetUsd":null}])"));
    ASSERT_TRUE(projects) << projects.error();
    EXPECT_EQ(projects->at(0).budgetUsd, 0.0);
}

TEST(SettingsValue, Errors) {
    // The first u32 value that doesn't fit is 4294967296, one above the largest. A value written
    // with a point or an exponent counts as floating point even if it is whole, so 14.0 is
    // refused, and 1e16 is shown as 1e+16. With two bad values the smaller key is reported: font
    // before theme, and "a" with its 2 before "b" inside keybinds.
    expect_errors(read_settings_json, {
                                          {"fontSize -1", R"({"fontSize":-1})", "invalid value: integer `-1`, expected u32"},
                                          {"fontSize too large", R"({"fontSize":4294967296})", "invalid value: integer `4294967296`, expected u32"},
                                          {"fontSize whole float", R"({"fontSize":14.0})", "invalid type: floating point `14.0`, expected u32"},
                                          {"fontSize digits", R"({"fontSize":"14"})", "invalid type: string \"14\", expected u32"},
                                          {"fontSize exponent", R"({"fontSize":1e16})", "invalid type: floating point `1e+16`, expected u32"},
                                          {"cursorBlink 1", R"({"cursorBlink":1})", "invalid type: integer `1`, expected a boolean"},
                                          {"theme null", R"({"theme":null})", "invalid type: null, expected a string"},
                                          {"font before theme", R"({"theme":1,"font":true})", "invalid type: boolean `true`, expected a string"},
                                          {"lineHeight text", R"({"lineHeight":"1"})", "invalid type: string \"1\", expected f32"},
                                          {"budget boolean", R"({"budgetUsd":false})", "invalid type: boolean `false`, expected f64"},
                                          {"pinned a string", R"({"pinnedServers":"a"})", "invalid type: string \"a\", expected a sequence"},
                                          {"pinned second element", R"({"pinnedServers":["a",1]})", "invalid type: integer `1`, expected a string"},
                                          {"keybinds an array", R"({"keybinds":[]})", "invalid type: sequence, expected a map"},
                                          {"keybinds first bad by key order", R"({"keybinds":{"b":1,"a":2}})", "invalid type: integer `2`, expected a string"},
                                          {"null", "null", "invalid type: null, expected struct Settings"},
                                          {"a string", R"("dark")", "invalid type: string \"dark\", expected struct Settings"},
                                      });
}

TEST(SettingsValue, SixtyOneValuesAreTooMany) {
    // The default record in its positional form, plus one value.
    Settings d = default_settings();
    // The order must be that of the positional form, because values are matched to fields by place
    // alone. The bare array and object stand for a list and a map that are empty by default. A new
    // settings field needs its value here in the right place, and the counts 60 and 61 move with
    // it.
    Json values = Json::array({d.theme, d.font, d.fontSize, d.scrollback, d.cursorStyle, d.cursorBlink, d.copyOnSelect,
                               d.lineHeight, d.letterSpacing, d.linkClick, d.termPadBottom, d.rightClick, d.defaultShell,
                               d.restoreSessions, d.startupMode, Json::array(), Json::object(), d.autoReconnect,
                               d.visualBell, d.showQuickBar, d.quickBarDismiss, d.tabGrouping, d.sshShellIntegration,
                               d.quietHours, d.quietStart, d.quietEnd, d.agentDetect, d.coordEnabled, d.helperRowAllTabs,
                               d.budgetUsd, d.snippetSeed, d.coordApprove, d.notifyEnabled, d.notifyAgentsOnly,
                               d.pasteUpload, d.webhookUrl, d.webhookFormat, d.persistScrollback, d.notifySound,
                               d.notifySoundVolume, d.customTitlebar, d.webhookDelayMin, d.webhookRepeatMin,
                               d.remoteUsage, d.quickApprove, d.confirmQuit, d.closeToTray, d.useDaemon,
                               d.pasteWarnMultiline, d.wordSeparator, d.fontWeight, d.fontWeightBold, d.minContrast,
                               d.scrollSensitivity, d.bellSound, d.dropAnyFile, d.dropUploadMaxMb, d.automations,
                               d.globalHotkey, d.ligatures});
    // Checks the list itself first, so that a value left out above isn't mistaken for a fault in
    // the reader.
    ASSERT_EQ(values.size(), 60u);
    auto sixty = read_settings_json(values);
    ASSERT_TRUE(sixty) << sixty.error();
    // Two neighbours of the same type could be swapped without a type error; comparing with the
    // defaults shows such a swap wherever their values differ.
    EXPECT_EQ(*sixty, d);
    // The type of this value plays no part: there is no 61st field to hold it, so the error speaks
    // of the length.
    values.push_back(true);
    auto r = read_settings_json(values);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid length 61, expected fewer elements in array");
}

TEST(SnippetValue, ReadsAndKeepsTheSchedule) {
    auto list = read_snippet_list_value(Json::parse(
        R"([{"name":"a","body":"b","schedule":null},{"name":"c","body":"d","schedule":{"time":"09:00","enabled":true,"days":[1,5]}}])"));
    ASSERT_TRUE(list) << list.error();
    // A null schedule is the same as none, not a schedule holding null.
    EXPECT_FALSE(list->at(0).schedule);
    // The schedule's members are kept without being read as fields. They come out as days,
    // enabled, time because the JSON object sorts its keys, whatever order they were sent in.
    EXPECT_EQ(list->at(1).schedule->dump(), R"({"days":[1,5],"enabled":true,"time":"09:00"})");
    // With both required fields absent, name is the one reported; body is named only once name is
    // there.
    expect_errors(read_snippet_list_value, {
                                               {"no body", R"([{"name":"a"}])", "missing field `body`"},
                                               {"neither", R"([{}])", "missing field `name`"},
                                               {"element null", R"([null])", "invalid type: null, expected struct Snippet"},
                                               {"one element", R"([["s1"]])", "invalid length 1, expected struct Snippet with 9 elements"},
                                               {"not a list", R"({"name":"a","body":"b"})", "invalid type: map, expected a sequence"},
                                           });
    // Path is the one field a project object is refused for lacking here. The empty array stops at
    // length 0, so its first element is already required. "yes" is not taken for true.
    expect_errors(read_project_list_value, {
                                               {"no path", R"([{"coord":true}])", "missing field `path`"},
                                               {"empty positional", R"([[]])", "invalid length 0, expected struct Project with 4 elements"},
                                               {"coord a string", R"([{"path":"p","coord":"yes"}])", "invalid type: string \"yes\", expected a boolean"},
                                           });
}

}  // namespace
}  // namespace quorvane::config
