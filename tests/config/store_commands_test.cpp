// The commands that change servers.toml, through the real program's window-less host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/build_paths.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"
#include "util/json.h"
#include "util/lasting_program.h"

namespace quorvane::test {
namespace {
namespace fs = std::filesystem;

// One request to a fresh host; the answer line as JSON.
Json call(const std::string& cmd, const Json& args, const std::string& binary = build::quorvane()) {
    // The input ends after one line, and the host must then exit with code 0 by itself. What a
    // test sees in a later call has therefore gone through servers.toml, not through the memory of
    // a running host.
    auto r = run_program({binary, "--stdio"}, request(1, cmd, args).dump() + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = split_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out;
    return lines.empty() ? Json() : Json::parse(lines[0]);
}

// For calls that are expected to succeed. A failure prints the whole answer, error text included,
// but does not stop the test.
Json ok(const std::string& cmd, const Json& args = Json::object()) {
    auto answer = call(cmd, args);
    EXPECT_TRUE(answer.contains("ok")) << cmd << ": " << answer.dump();
    return answer["ok"];
}

// Reads one string field from each item in list order, so that tests can compare the order of
// servers, folders or ids in one step.
std::vector<std::string> names(const Json& list, const char* key = "name") {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item[key]);
    return out;
}

// Checks the marks of a random (version 4) UUID in lower case: 36 characters, a 4 at index 14, and
// one of 8, 9, a or b at index 19. The length is tested first, which keeps both indexes in range.
bool is_new_id(const Json& id) {
    const std::string s = id;
    return s.size() == 36 && s[14] == '4' && std::string("89ab").find(s[19]) != std::string::npos &&
           s == Json(s).get<std::string>() && s.find_first_of("ABCDEF") == std::string::npos;
}

// gtest builds a new fixture for each test, so each one starts with its own home and no
// servers.toml.
class StoreCommands : public ::testing::Test {
protected:
    TempHome home;
    // Built from home, so it must be declared after it: members are initialised in the order of
    // declaration.
    fs::path file = home.config_home() / "Quorvane" / "servers.toml";
};

TEST_F(StoreCommands, SaveServerGivesANewIdAndAnswersAllKeysInOrder) {
    const auto saved = ok("save_server", {{"server", {{"name", "a"}}}});
    std::vector<std::string> keys;
    for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "name", "folder", "path", "coordAllowed", "daemonPersist",
                                              "host", "port", "user", "auth", "keyRef", "jump", "term", "startup", "cwd",
                                              "applyQuorPreset", "forwards", "color", "tags", "env"}));
    // The request gave no id, so the one answered was made by the host. The next check shows that
    // the answer equals the stored record; a client can use it without loading again.
    EXPECT_TRUE(is_new_id(saved["id"])) << saved["id"];
    EXPECT_EQ(ok("load_config")["servers"], Json::array({saved}));

    // Saving the same new profile again is another server.
    const auto second = ok("save_server", {{"server", {{"name", "a"}}}});
    EXPECT_NE(second["id"], saved["id"]);
}

TEST_F(StoreCommands, SaveServerReplacesTheFirstOfOneIdAndAddsItsFolder) {
    // Two servers share the id x, and one has a single space as its id. A space is not empty, so
    // it counts as an ordinary id and must be matched, not replaced by a new one.
    write_file(file,
               "version = 2\n"
               "[[servers]]\nid = 'x'\nname = 'one'\n"
               "[[servers]]\nid = ' '\nname = 'blank'\n"
               "[[servers]]\nid = 'x'\nname = 'two'\n");
    // Only the first x is replaced, in its place; the second, named two, stays. The folder F is
    // not in the list yet and must be added to it.
    ok("save_server", {{"server", {{"id", "x"}, {"name", "new"}, {"folder", "F"}}}});
    // The folder here is blank, so it must not show up in the list of folders, which ends up
    // holding F alone.
    ok("save_server", {{"server", {{"id", " "}, {"name", "blank2"}, {"folder", "  "}}}});
    // An id that no stored server has is kept as given, and the server goes to the end of the
    // list.
    ok("save_server", {{"server", {{"id", "y"}, {"name", "appended"}}}});
    const auto config = ok("load_config");
    EXPECT_EQ(names(config["servers"]), (std::vector<std::string>{"new", "blank2", "two", "appended"}));
    EXPECT_EQ(names(config["servers"], "id"), (std::vector<std::string>{"x", " ", "x", "y"}));
    EXPECT_EQ(config["folders"], Json::parse(R"([{"name":"F"}])"));
}

TEST_F(StoreCommands, ABadArgumentLeavesTheFileAlone) {
    ok("save_server", {{"server", {{"name", "a"}}}});
    const auto before = read_file(file);
    // Three ways to be refused, each with its own text: a value of the wrong type, a required
    // field left out of the record, and the whole argument missing. All are found before the file
    // is touched, as the last check shows.
    EXPECT_EQ(call("save_server", {{"server", {{"host", 5}}}})["err"],
              "invalid args `server` for command `save_server`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(call("save_server", {{"server", {{"host", "h"}}}})["err"],
              "invalid args `server` for command `save_server`: missing field `name`");
    EXPECT_EQ(call("save_snippets", Json::object())["err"],
              "invalid args `snippets` for command `save_snippets`: command save_snippets missing required key snippets");
    EXPECT_EQ(read_file(file), before);
}

// The system would end each of these names at the NUL and act on what stands before it.
TEST_F(StoreCommands, PathsInRecordsHoldingNulAreRefused) {
    ok("save_server", {{"server", {{"name", "a"}}}});
    const auto before = read_file(file);
    // The length must be given: built from the literal alone, the string would end at the NUL and
    // be empty, and no case below would test anything.
    const std::string nul("\0", 1);
    // One case for each field that is used as a path: key file, working folder and local path of a
    // server, path of a project, working folder of a snippet, and the default shell. The last
    // shows that settings are checked too, not only lists of records.
    const struct {
        const char* cmd;
        Json args;
        const char* error;
    } cases[] = {
        {"save_server", {{"server", {{"name", "k"}, {"keyRef", "/home/u/.ssh/id" + nul + ".pub"}}}}, "invalid args `server` for command `save_server`: a path may not hold a NUL character"},
        {"save_server", {{"server", {{"name", "c"}, {"cwd", "/srv" + nul + "x"}}}}, "invalid args `server` for command `save_server`: a path may not hold a NUL character"},
        {"save_server", {{"server", {{"name", "l"}, {"kind", "local"}, {"path", "/home/u" + nul + "x"}}}}, "invalid args `server` for command `save_server`: a path may not hold a NUL character"},
        {"save_projects", {{"projects", {{{"path", "/a" + nul + "b"}}}}}, "invalid args `projects` for command `save_projects`: a path may not hold a NUL character"},
        {"save_snippets", {{"snippets", {{{"name", "s"}, {"body", "ls"}, {"cwd", "/a" + nul}}}}}, "invalid args `snippets` for command `save_snippets`: a path may not hold a NUL character"},
        {"save_settings", {{"settings", {{"defaultShell", "/bin/sh" + nul + "-c"}}}}, "invalid args `settings` for command `save_settings`: a path may not hold a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(call(c.cmd, c.args)["err"], c.error);
    }
    // Compared once after all the cases, so a write by any of them would be seen here.
    EXPECT_EQ(read_file(file), before);
    // Elsewhere a NUL is only text.
    ok("save_server", {{"server", {{"name", "n" + nul}}}});
}

// Listed servers come first, each at the last place its id has in the list; the others follow in
// the order of the file. For Y, W, Y the last places are W at 1 and Y at 2, so W and Y lead, and X
// and Z, which were not listed, come after.
TEST_F(StoreCommands, ServerOrderFollowsTheLastPositionOfEachId) {
    struct Case {
        const char* name;
        Json ids;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"repeated id", {"Y", "W", "Y"}, {"W", "Y", "X", "Z"}},
        {"empty list", Json::array(), {"W", "X", "Y", "Z"}},
        {"unknown ids ignored", {"nope", "Z", "X"}, {"Z", "X", "W", "Y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for each case, since the case before has stored its own order.
        write_file(file,
                   "version = 2\n[[servers]]\nid = 'W'\nname = 'w'\n[[servers]]\nid = 'X'\nname = 'x'\n"
                   "[[servers]]\nid = 'Y'\nname = 'y'\n[[servers]]\nid = 'Z'\nname = 'z'\n");
        // The command has nothing to report, so its answer is null; the new order has to be loaded
        // separately.
        EXPECT_EQ(ok("save_server_order", {{"ids", c.ids}}), nullptr);
        EXPECT_EQ(names(ok("load_config")["servers"], "id"), c.order);
    }
}

TEST_F(StoreCommands, FoldersSkipBlankAndRepeatedNamesButKeepTheirText) {
    // The second A is dropped and the first keeps its place. The space and the empty name are
    // dropped as blank.
    ok("save_folders", {{"folders", {"A", "B", "A", " ", ""}}});
    EXPECT_EQ(names(ok("load_config")["folders"]), (std::vector<std::string>{"A", "B"}));
    // "A " is kept beside "A", so names are compared exactly and stored untrimmed. The last name
    // is not made of ASCII spaces and is still dropped, so blank must be judged on Unicode
    // characters.
    ok("save_folders", {{"folders", {"A", "A ", "\xe3\x80\x80"}}});
    EXPECT_EQ(names(ok("load_config")["folders"]), (std::vector<std::string>{"A", "A "}));

    // A folder that a server still names comes back at the next load.
    ok("save_server", {{"server", {{"name", "s"}, {"folder", "kept"}}}});
    ok("save_folders", {{"folders", Json::array()}});
    EXPECT_EQ(names(ok("load_config")["folders"]), (std::vector<std::string>{"kept"}));
}

// The first snippet is given as an array, whose values fill the fields in order: id, name, body.
// Its empty id is replaced by a new one, as is the missing id of the third, while the single space
// of the second is kept.
TEST_F(StoreCommands, SnippetsGetIdsOnlyWhenTheirsIsEmpty) {
    ok("save_snippets", {{"snippets", Json::parse(R"([["","n","b"],{"id":" ","name":"blank","body":""},
        {"name":"s","body":"b","schedule":{"z":1,"a":[true]}},{"name":"x","body":"y","schedule":null}])")}});
    const auto snippets = ok("load_config")["snippets"];
    ASSERT_EQ(snippets.size(), 4u);
    EXPECT_TRUE(is_new_id(snippets[0]["id"]));
    EXPECT_FALSE(snippets[0].contains("schedule"));
    EXPECT_EQ(snippets[0]["name"], "n");
    EXPECT_EQ(snippets[0]["sendEnter"], false);
    EXPECT_EQ(snippets[1]["id"], " ");
    EXPECT_NE(snippets[2]["id"], snippets[0]["id"]);
    // A schedule is stored as free-form JSON, so an object with a nested list has to come back
    // with the same content.
    EXPECT_EQ(snippets[2]["schedule"], Json::parse(R"({"a":[true],"z":1})"));
    // A schedule of null means none: the key is left out on loading, just as for a snippet that
    // never had one.
    EXPECT_FALSE(snippets[3].contains("schedule"));
}

TEST_F(StoreCommands, ProjectsReplaceTheListAndTouchNothingElse) {
    write_file(file, "version = 2\n[[folders]]\nname = 'f'\n[[projects]]\npath = '/old'\n");
    // Both records for /a must survive, as paths are not required to be unique. The whole number 5
    // comes back as 5.0, the negative budget is kept as it is, and the array form gives only the
    // path and takes defaults for the rest.
    ok("save_projects", {{"projects", Json::parse(R"([{"path":"/a","budgetUsd":5},["/b"],{"path":"/a","budgetUsd":-3}])")}});
    const auto config = ok("load_config");
    EXPECT_EQ(config["projects"].dump(),
              R"([{"path":"/a","coord":false,"budgetUsd":5.0,"daemon":false},)"
              R"({"path":"/b","coord":false,"budgetUsd":0.0,"daemon":false},)"
              R"({"path":"/a","coord":false,"budgetUsd":-3.0,"daemon":false}])");
    EXPECT_EQ(names(config["folders"]), (std::vector<std::string>{"f"}));
    // Field names are case-sensitive: Path is not taken for path, so the required field counts as
    // missing.
    EXPECT_EQ(call("save_projects", {{"projects", Json::parse(R"([{"Path":"/a"}])")}})["err"],
              "invalid args `projects` for command `save_projects`: missing field `path`");
}

TEST_F(StoreCommands, SettingsAreReplacedWhole) {
    write_file(file, "version = 2\n[settings]\nfont = 'Stored'\n");
    // The stored font is not mentioned in the request and must return to its default rather than
    // stay. A caller that wants to change one setting has to send them all. The unknown key is
    // ignored, not refused.
    ok("save_settings", {{"settings", {{"theme", "light"}, {"unknown", 1}}}});
    auto settings = ok("load_config")["settings"];
    EXPECT_EQ(settings["theme"], "light");
    EXPECT_EQ(settings["font"], "JetBrains Mono");

    // Settings too may be given as an array, filled in the order of the keys: theme, font,
    // fontSize.
    ok("save_settings", {{"settings", {"t", "f", 9}}});
    settings = ok("load_config")["settings"];
    EXPECT_EQ(settings["theme"], "t");
    EXPECT_EQ(settings["fontSize"], 9);

    const auto before = read_file(file);
    // 61 values are one more than there are settings. The request must be refused as a whole, with
    // nothing stored.
    Json too_long = Json::array();
    for (int i = 0; i < 61; ++i) too_long.push_back(nullptr);
    EXPECT_TRUE(call("save_settings", {{"settings", too_long}}).contains("err"));
    EXPECT_EQ(read_file(file), before);
}

// A huge budget was once stored as 200 plain digits that the next read refused, so every later
// save failed until the file was edited by hand.
TEST_F(StoreCommands, AHugeBudgetIsStoredSoLaterSavesStillWork) {
    // The value must survive the trip through TOML exactly, hence the comparison of doubles
    // without tolerance.
    ok("save_settings", {{"settings", {{"budgetUsd", 1e200}}}});
    EXPECT_EQ(ok("load_config")["settings"]["budgetUsd"].get<double>(), 1e200);
    // This save succeeds only if the file with 1e200 in it can be read again. It stores the other
    // extreme, a tiny negative number, to check that end as well.
    ok("save_settings", {{"settings", {{"budgetUsd", -1e-200}, {"theme", "light"}}}});
    auto settings = ok("load_config")["settings"];
    EXPECT_EQ(settings["budgetUsd"].get<double>(), -1e-200);
    EXPECT_EQ(settings["theme"], "light");
}

// Text nested this deep took the host down inside the TOML parser.
TEST_F(StoreCommands, ADeeplyNestedDocumentIsAParseErrorAndTheHostLives) {
    std::string header = "[a";
    for (int i = 1; i < 100000; ++i) header += ".a";
    write_file(file, "version = 2\n" + header + "]\n");
    const auto err = call("load_config", Json::object())["err"].get<std::string>();
    // The text is checked by its start and its end only, and messages are cut short, because the
    // error may quote the very long line.
    EXPECT_EQ(err.rfind("parse " + file.string() + ": TOML parse error at line 2, column 1\n", 0), 0u) << err.substr(0, 200);
    EXPECT_TRUE(err.ends_with("\nrecursion limit exceeded\n")) << err.substr(err.size() - 100);
}

// A request may nest 128 levels, which leaves a snippet's schedule 124: that much must survive
// servers.toml, and a far deeper one is answered with an error, the host still alive.
TEST_F(StoreCommands, ScheduleNestingFollowsTheRequestLimit) {
    // nested(2) gives [[]], so the number is the depth of the brackets.
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // Four levels surround the schedule: the request, args, the list of snippets and the snippet.
    // With 124 inside, the request nests exactly 128. The line is joined as text, so the test
    // never has to build a value of the larger depth.
    auto save_line = [&](std::size_t levels) {
        return R"({"id":1,"cmd":"save_snippets","args":{"snippets":[{"name":"n","body":"b","schedule":)" + nested(levels) +
               "}]}}\n";
    };
    auto deepest = run_program({build::quorvane(), "--stdio"}, save_line(124));
    ASSERT_EQ(deepest.exit_code, 0) << deepest.err;
    EXPECT_TRUE(Json::parse(split_lines(deepest.out).at(0)).contains("ok")) << deepest.out.substr(0, 300);
    // Loading wraps the schedule in four levels again: the answer, the document, the list and the
    // snippet. The deepest schedule must therefore pass on the way out as well as on the way in.
    EXPECT_EQ(ok("load_config")["snippets"][0]["schedule"].dump(), nested(124));

    const auto before = read_file(file);
    // Both requests go to the same process. An answer to the second proves that the host outlived
    // the first; a fresh host would prove nothing.
    auto too_deep =
        run_program({build::quorvane(), "--stdio"}, save_line(100000) + request(2, "config_path").dump() + "\n");
    ASSERT_EQ(too_deep.exit_code, 0) << too_deep.err;
    const auto lines = split_lines(too_deep.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Json::parse(lines[0]).contains("err")) << lines[0];
    EXPECT_TRUE(Json::parse(lines[1]).contains("ok")) << lines[1];
    EXPECT_EQ(read_file(file), before);
}

// A data folder made by hand or by an older version may be open to other users.
TEST_F(StoreCommands, TheDataFolderIsMadePrivateAtStart) {
    fs::create_directories(file.parent_path());
    ::chmod(file.parent_path().c_str(), 0755);
    // The command only asks for a path and is used to start the program; the change of mode must
    // come from starting, not from a save.
    ok("config_path");
    struct stat st {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    // The mask includes the setuid, setgid and sticky bits, so the mode must be 0700 and nothing
    // more.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(StoreCommands, ADocumentThatDoesNotParseIsNeverRewritten) {
    write_file(file, "version = [\n");
    // Pairs of a command and its arguments. The arguments are valid, so the error can only come
    // from reading the file. Commands that replace a whole list or all settings are included: they
    // too must read the document first, or they would wipe out the parts they don't carry.
    const Json requests[][2] = {
        {"save_server", {{"server", {{"name", "a"}}}}},
        {"save_server_order", {{"ids", Json::array()}}},
        {"save_folders", {{"folders", Json::array()}}},
        {"delete_server", {{"id", "a"}}},
        {"save_settings", {{"settings", Json::object()}}},
        {"save_projects", {{"projects", Json::array()}}},
        {"save_snippets", {{"snippets", Json::array()}}},
    };
    for (const auto& [cmd, args] : requests) {
        SCOPED_TRACE(cmd.get<std::string>());
        const auto err = call(cmd, args)["err"].get<std::string>();
        EXPECT_EQ(err.rfind("parse " + file.string() + ": ", 0), 0u) << err;
        // Checked after each command, so a rewrite is blamed on the command that made it.
        EXPECT_EQ(read_file(file), "version = [\n");
    }
}

// The autostart entry follows useDaemon, for a program whose folder holds a daemon beside it.
TEST(DaemonAutostart, FollowsUseDaemonWithAQuotedExecLine) {
    TempHome home;
    TempDir install;
    // The name has a space, a percent sign, double quotes and a dollar sign, each of which needs
    // quoting or escaping in an Exec line.
    const auto folder = install.path() / "my 100% \"q\" $apps";
    fs::create_directories(folder);
    const auto binary = folder / "quorvane";
    fs::copy_file(build::quorvane(), binary);
    const auto entry = home.config_home() / "autostart" / "quorvane-daemon.desktop";

    // No daemon beside the program: the one installed on this machine, if any, else nothing to
    // start at login.
    EXPECT_EQ(call("save_settings", {{"settings", {{"useDaemon", true}}}}, binary)["ok"], nullptr);
    // The machine running the test may have a daemon installed, so the expected result is worked
    // out with the same lookup instead of being fixed.
    if (auto installed = util::lasting_program("quorvane-daemon", binary)) {
        EXPECT_NE(read_file(entry).find(installed->string()), std::string::npos) << read_file(entry);
    } else {
        EXPECT_FALSE(fs::exists(entry));
    }

    // With this file in place the entry must name the daemon beside the program, which makes the
    // Exec line below fully predictable.
    write_file(folder / "quorvane-daemon", "#!/bin/sh\n");
    EXPECT_EQ(call("save_settings", {{"settings", {{"useDaemon", true}}}}, binary)["ok"], nullptr);
    const auto text = read_file(entry);
    // Without the C++ escapes the file holds 100%%, \\"q\\" and \\$apps. Two rules of desktop
    // entries add up: inside quotes a backslash goes before " and $, and that backslash is then
    // doubled because the value is itself an escaped string. A percent sign is doubled, as it
    // would otherwise start a field code.
    const std::string exec = "Exec=\"" + install.path().string() + "/my 100%% \\\\\"q\\\\\" \\\\$apps/quorvane-daemon\" --autostart\n";
    EXPECT_NE(text.find(exec), std::string::npos) << text;
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);

    // The daemon is still beside the program, so only the setting can be the reason for the entry
    // to go.
    EXPECT_EQ(call("save_settings", {{"settings", {{"useDaemon", false}}}}, binary)["ok"], nullptr);
    EXPECT_FALSE(fs::exists(entry));
}

}  // namespace
}  // namespace quorvane::test
