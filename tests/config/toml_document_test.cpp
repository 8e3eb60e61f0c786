// servers.toml as text: the exact layout people read and edit, and what the reader accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "config/json_read.h"
#include "config/toml_form.h"

namespace quorvane::config {
namespace {

// Pins the store's text form from both sides: write_store_toml must produce an exact layout, and
// read_store_toml must take that layout back, along with looser text typed by hand. The helpers
// write and read unwrap results for tests that expect success, while message_of pulls the final
// line out of a failed read. full_config supplies a config with awkward values that the round-trip
// and layout tests share. The later tests feed bad, deeply nested or very long text to the reader
// and check the position, quoted line and message of its report.
const char* const empty_document = R"(version = 2
folders = []
servers = []
snippets = []
projects = []

[settings]
theme = "tokyo-night"
font = "JetBrains Mono"
fontSize = 14
scrollback = 10000
cursorStyle = "bar"
cursorBlink = true
copyOnSelect = false
lineHeight = 1.2000000476837158
letterSpacing = 0.0
linkClick = "click"
termPadBottom = 0
rightClick = "smart"
defaultShell = ""
restoreSessions = true
startupMode = ""
pinnedServers = []
autoReconnect = true
visualBell = false
showQuickBar = true
quickBarDismiss = ""
tabGrouping = ""
sshShellIntegration = false
quietHours = false
quietStart = "22:00"
quietEnd = "08:00"
agentDetect = true
coordEnabled = false
helperRowAllTabs = false
budgetUsd = 0.0
snippetSeed = 0
coordApprove = true
notifyEnabled = true
notifyAgentsOnly = true
pasteUpload = false
webhookUrl = ""
webhookFormat = "json"
persistScrollback = true
notifySound = "ding"
notifySoundVolume = 60
customTitlebar = true
webhookDelayMin = 0
webhookRepeatMin = 0
remoteUsage = true
quickApprove = false
confirmQuit = true
closeToTray = true
useDaemon = false
pasteWarnMultiline = true
wordSeparator = " ()[]{}',\"`"
fontWeight = 400
fontWeightBold = 700
minContrast = 1.0
scrollSensitivity = 1
bellSound = false
dropAnyFile = true
dropUploadMaxMb = 100
automations = true
globalHotkey = ""
ligatures = false

[settings.keybinds]
)";

// A failed write is recorded but does not stop the test; the caller goes on with an empty string.
// The streamed error() is evaluated only when the check fails, so it is never asked of a result
// that holds a value.
std::string write(const Config& config) {
    auto text = write_store_toml(config);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

// On failure the caller gets Config{}, which is not the same as default_config(): its version is 1
// instead of 2.
Config read(std::string_view text) {
    auto config = read_store_toml(text);
    EXPECT_TRUE(config) << config.error();
    return config.value_or(Config{});
}

TEST(TomlDocument, EmptyConfigHasTheExactLayout) {
    Config config = default_config();
    // The field is a float but the text carries a double's digits, so 1.2f appears as
    // 1.2000000476837158. Reading that back and narrowing it must give exactly 1.2f again.
    config.settings.lineHeight = 1.2f;
    // Empty lists are written as `folders = []` above [settings], because in TOML a key that
    // follows a header belongs to that header's table. An empty keybinds map still gets its
    // header.
    EXPECT_EQ(write(config), empty_document);
    EXPECT_EQ(read(empty_document).settings.lineHeight, 1.2f);
}

// Each value here sits on some edge of the format, so that a writer which trims, merges, reorders
// or forgets to escape fails the tests below. Changing one usually means changing the matching
// fragment in RecordsSitInTheirPlaces.
Config full_config() {
    Config config = default_config();
    config.version = 3;
    config.settings.pinnedServers = {"a", "b"};
    // A key with a space has to be quoted and a quote inside a value escaped, giving `"odd key" =
    // "x\"y"` beside the bare key newLocal.
    config.settings.keybinds = {{"newLocal", "ctrl+shift+t"}, {"odd key", "x\"y"}};
    config.settings.budgetUsd = 12.5;
    config.settings.letterSpacing = -0.5f;
    // The two names differ only in a leading space, so they stay two folders only if nothing trims
    // them.
    config.folders = {{"Work"}, {" Work"}};
    Server s;
    s.id = "s1";
    s.name = "box";
    s.folder = "Work";
    // Set but empty is not the same as unset: the text keeps `keyRef = ""`, while path, which this
    // server never sets, gets no line at all.
    s.keyRef = "";
    s.port = 2222;
    s.user = std::string("u\0\x7f\x01", 4);
    // The duplicate and the empty tag must both survive, in this order: tags are a list, not a
    // set.
    s.tags = {"x", "", "x"};
    // Port 0 and port 65535 are the two ends of the 16-bit range the reader accepts.
    s.forwards = {{8080, "localhost", 80}, {0, "", 65535}};
    s.env = {{" K ", "v\nw"}};
    Server local;
    local.name = "local";
    local.kind = "local";
    local.path = "/srv/ünï";
    config.servers = {s, local};
    Snippet plain;
    plain.name = "n";
    plain.body = "b";
    Snippet scheduled;
    scheduled.id = "sn";
    scheduled.name = "Build";
    scheduled.body = "make\t-j";
    // The keys are given as time, enabled, days, inner, runs, but the text has days, enabled, time
    // and only then inner and runs. Plain values must precede subtables, since anything after
    // [snippets.schedule.inner] would belong to inner. The array of objects becomes one
    // [[snippets.schedule.runs]] block per element.
    scheduled.schedule = sorted_json(Json::parse(R"({"time":"09:00","enabled":true,"days":[1,5],"inner":{"x":1.5},"runs":[{"a":1},{"a":2}]})"));
    Snippet text_schedule;
    text_schedule.name = "t";
    text_schedule.body = "";
    // A schedule need not be an object; a string is written on one line as `schedule = "weekly"`
    // with no table of its own.
    text_schedule.schedule = Json("weekly");
    config.snippets = {plain, scheduled, text_schedule};
    config.projects = {{"/p", true, 5.0, false}, {"/q", false, 0.1, true}};
    return config;
}

TEST(TomlDocument, FullConfigRoundTrips) {
    const Config config = full_config();
    const std::string text = write(config);
    const Config back = read(text);
    // The parts are compared before the whole, so a mismatch shows which list or table differs.
    // Writing the result again must also give identical text, so a load and save leaves the
    // document unchanged.
    EXPECT_EQ(back.settings, config.settings);
    EXPECT_EQ(back.folders, config.folders);
    EXPECT_EQ(back.servers, config.servers);
    EXPECT_EQ(back.snippets, config.snippets);
    EXPECT_EQ(back.projects, config.projects);
    EXPECT_EQ(back, config);
    EXPECT_EQ(write(back), text);
}

TEST(TomlDocument, RecordsSitInTheirPlaces) {
    const std::string text = write(full_config());
    // Each fragment is searched for on its own from the start of the text, so order is only pinned
    // inside a fragment. That is why several run across blank lines into the next header, for
    // example from the last [[servers.env]] entry into the following [[servers]]. Non-empty
    // forwards and env must come after the server's plain keys and tags, while empty ones stay
    // inline as `forwards = []`.
    const char* const expected_parts[] = {
        "version = 3\n\n[settings]\n",
        "pinnedServers = [\n    \"a\",\n    \"b\",\n]\n",
        "budgetUsd = 12.5\n",
        "letterSpacing = -0.5\n",
        "\n[settings.keybinds]\nnewLocal = \"ctrl+shift+t\"\n\"odd key\" = \"x\\\"y\"\n\n[[folders]]\nname = \"Work\"\n",
        "name = \"box\"\nfolder = \"Work\"\ncoordAllowed = false\n",
        "port = 2222\nuser = \"u\\u0000\\u007F\\u0001\"\nauth = \"key\"\nkeyRef = \"\"\nterm = \"xterm-256color\"\napplyQuorPreset = false\n"
        "tags = [\n    \"x\",\n    \"\",\n    \"x\",\n]\n"
        "\n[[servers.forwards]]\nlocalPort = 8080\nremoteHost = \"localhost\"\nremotePort = 80\n"
        "\n[[servers.forwards]]\nlocalPort = 0\nremoteHost = \"\"\nremotePort = 65535\n"
        "\n[[servers.env]]\nkey = \" K \"\nvalue = \"v\\nw\"\n\n[[servers]]\n",
        "kind = \"local\"\nname = \"local\"\npath = \"/srv/ünï\"\n",
        "applyQuorPreset = false\nforwards = []\ntags = []\nenv = []\n\n[[snippets]]\n",
        "coordOnly = false\n\n[[snippets]]\nid = \"sn\"\n",
        "coordOnly = false\n\n[snippets.schedule]\ndays = [\n    1,\n    5,\n]\nenabled = true\ntime = \"09:00\"\n"
        "\n[snippets.schedule.inner]\nx = 1.5\n\n[[snippets.schedule.runs]]\na = 1\n\n[[snippets.schedule.runs]]\na = 2\n",
        "coordOnly = false\nschedule = \"weekly\"\n\n[[projects]]\npath = \"/p\"\ncoord = true\nbudgetUsd = 5.0\ndaemon = false\n",
        "budgetUsd = 0.1\ndaemon = true\n",
    };
    for (const char* part : expected_parts) EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n"
                                                                                          << text;
    EXPECT_EQ(text.find("folder = \"Work\"\npath"), std::string::npos) << "absent optional texts are left out";
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(TomlDocument, FloatsAreWrittenInFull) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers keep a ".0", without which 5.0 would be read back as a TOML integer. Moderate
    // magnitudes are spelled out without an exponent, so 1.5e-7 becomes 0.00000015.
    const Case cases[] = {
        {5.0, "5.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e20, "100000000000000000000.0"},
        {1.5e-7, "0.00000015"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {-NAN, "-nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Config config = default_config();
        config.projects = {{"/p", false, c.value, false}};
        auto text = write(config);
        EXPECT_NE(text.find(std::string("budgetUsd = ") + c.text + "\n"), std::string::npos) << text;
        auto back = read(text).projects.at(0).budgetUsd;
        // NaN is unequal even to itself, so it needs its own check; its sign is checked in the
        // text but not after reading.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_EQ(back, c.value);
            // Equality treats -0.0 and 0.0 as the same, so only the sign bit shows that the minus
            // survived.
            EXPECT_EQ(std::signbit(back), std::signbit(c.value));
        }
    }
}

// The reader refuses a number text longer than 128 characters, so a plain 1e200 could be saved once
// and then never read back; such magnitudes go out in exponent form.
TEST(TomlDocument, EveryFiniteFloatReadsBack) {
    // These values are used twice: in the round trip below, and at the end for their exact text.
    // They include both extremes of a double, the smallest subnormal 5e-324 and the largest finite
    // value.
    const struct {
        double value;
        const char* text;
    } exponent_cases[] = {
        {1e200, "1e+200"},
        {-1.5e300, "-1.5e+300"},
        {1e-200, "1e-200"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    // These lie around the 128-character limit. Written plainly, 1e126 takes 127 digits and ".0",
    // which is 129 characters; 1e-125 takes 127, and its minus sign makes 128. The last value is
    // the smallest normal double.
    std::vector<double> values = {1e126, 1e127, -1e126, 1e-125, -1e-125, 2.2250738585072014e-308};
    for (const auto& c : exponent_cases) values.push_back(c.value);
    for (int exponent = -324; exponent <= 308; ++exponent) {
        for (double mantissa : {1.0, 1.2345678901234567, 9.999999999999999}) {
            // The ends of the sweep leave the range of a double: ten to the power -324 underflows
            // to zero and 9.999999999999999 times 1e308 overflows to infinity. The test below
            // drops both, since only finite, non-zero values are wanted.
            double v = mantissa * std::pow(10.0, exponent);
            if (std::isfinite(v) && v != 0) values.insert(values.end(), {v, -v});
        }
    }
    for (double value : values) {
        SCOPED_TRACE(value);
        Config config = default_config();
        config.settings.budgetUsd = value;
        auto text = write_store_toml(config);
        // The results are checked with ASSERT instead of through the helpers, so the first value
        // that fails ends the test before an empty result is dereferenced. The comparison that
        // follows is exact, with no tolerance.
        ASSERT_TRUE(text) << text.error();
        auto back = read_store_toml(*text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->settings.budgetUsd, value);
    }
    for (const auto& c : exponent_cases) {
        SCOPED_TRACE(c.text);
        Config config = default_config();
        config.projects = {{"/p", false, c.value, false}};
        EXPECT_NE(write(config).find(std::string("budgetUsd = ") + c.text + "\n"), std::string::npos);
    }
}

TEST(TomlDocument, ScheduleThatTomlCannotHoldIsRefused) {
    // TOML has no null, and its integers are signed 64-bit, so 18446744073709551615, the largest
    // unsigned value, does not fit. One such value fails the whole write, however deep it sits; it
    // is not silently dropped.
    for (const char* schedule : {R"({"a":{"b":[1,null]}})", "null", R"([18446744073709551615])"}) {
        SCOPED_TRACE(schedule);
        Config config = default_config();
        Snippet s;
        s.name = "n";
        s.body = "b";
        s.schedule = Json::parse(schedule);
        config.snippets = {s};
        EXPECT_FALSE(write_store_toml(config));
    }
}

TEST(TomlDocument, ReadsWhatPeopleWrite) {
    // Missing keys take the struct's own defaults, and for version that is 1, not the 2 of
    // default_config(). Text without a version therefore stays distinguishable from a current
    // document.
    EXPECT_EQ(read(""), Config{});
    EXPECT_EQ(read("").version, 1u);
    EXPECT_EQ(read("version = 2"), default_config());

    // Unknown keys are skipped at every level tried here, and names are case-sensitive: were
    // FontSize taken for fontSize, its string would be a type error. An integer is accepted for a
    // float field, as with lineHeight and budgetUsd, though a float is refused for an integer
    // field.
    auto c = read(R"(
extra = { nested = [1, 2] }
[settings]
fontSize = 16
FontSize = "ignored"
lineHeight = 2
[[folders]]
name = "A"
colour = "red"
[[servers]]
name = "only"
[[snippets]]
name = "n"
body = "b"
[snippets.schedule]
x = nan
when = 1979-05-27T07:32:00Z
[[projects]]
path = "/p"
budgetUsd = 12
)");
    EXPECT_EQ(c.settings.fontSize, 16u);
    EXPECT_EQ(c.settings.lineHeight, 2.0f);
    EXPECT_EQ(c.folders, (std::vector<Folder>{{"A"}}));
    Server only;
    only.name = "only";
    EXPECT_EQ(c.servers, std::vector<Server>{only});
    // The schedule is held as JSON, which has neither NaN nor dates, so nan turns into null and
    // the date-time into a string.
    EXPECT_EQ(*c.snippets.at(0).schedule, Json::parse(R"({"when":"1979-05-27T07:32:00Z","x":null})"));
    EXPECT_EQ(c.projects.at(0).budgetUsd, 12.0);

    // A record may also be an array with its values in field order. It can stop early once the
    // required fields are there: a snippet needs three elements, through body, and a server needs
    // to reach name, its third. Settings given only a theme keep the defaults for the rest.
    auto positional = read(R"(
folders = [["Work"]]
snippets = [['s1', 'Build', 'make']]
servers = [["i", "ssh", "n", "f"]]
projects = [["/p", true, 1, true, "ignored"]]
settings = ["dracula"]
)");
    EXPECT_EQ(positional.folders.at(0).name, "Work");
    EXPECT_EQ(positional.snippets.at(0).id, "s1");
    EXPECT_EQ(positional.snippets.at(0).body, "make");
    EXPECT_EQ(positional.servers.at(0).folder, "f");
    EXPECT_EQ(positional.projects.at(0), (Project{"/p", true, 1.0, true}));
    EXPECT_EQ(positional.settings.theme, "dracula");
    EXPECT_EQ(positional.settings.font, "JetBrains Mono");

    // Values past the last field are ignored in the document, unlike in JSON.
    auto long_forward = read("[[servers]]\nname = 'a'\nforwards = [[1, 'h', 2, 99]]\n");
    EXPECT_EQ(long_forward.servers.at(0).forwards, (std::vector<Forward>{{1, "h", 2}}));
}

// The last line of the report, which holds the reader's message.
std::string message_of(std::string_view text) {
    auto r = read_store_toml(text);
    // Returned as ordinary text, so a case that wrongly succeeds shows up as a readable mismatch.
    if (r) return "read without error";
    auto report = r.error();
    // The report ends in a newline. Without removing it, rfind would find that one and the message
    // would come out empty.
    report.pop_back();
    return report.substr(report.rfind('\n') + 1);
}

TEST(TomlDocument, ReaderErrors) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // "Invalid type" means the wrong kind of value, "invalid value" an integer outside the field's
    // range, such as 65536 for a port. In "invalid length" the first number counts the elements
    // given and the second all the fields, not the required ones: two elements for a snippet are
    // reported against 9, though three would do. [[settings]] is an array holding one table, so it
    // is read by position and the table lands in theme, hence "expected a string". A date-time in
    // env is treated as a map that lacks key.
    const Case cases[] = {
        {"folders as a table", "[folders]\nname = 'a'\n", "invalid type: map, expected a sequence"},
        {"folder without name", "[[folders]]\nx = 1\n", "missing field `name`"},
        {"empty positional folder", "folders = [[]]\n", "invalid length 0, expected struct Folder with 1 element"},
        {"server without name", "[[servers]]\nname = 'a'\n[[servers]]\nhost = 'h'\n", "missing field `name`"},
        {"servers as a table", "[servers]\nname = 'a'\n", "invalid type: map, expected a sequence"},
        {"server element a number", "servers = [1]\n", "invalid type: integer `1`, expected struct Server"},
        {"server too short", "servers = [['i', 'ssh']]\n", "invalid length 2, expected struct Server with 21 elements"},
        {"port too large", "[[servers]]\nname = 'a'\nport = 65536\n", "invalid value: integer `65536`, expected u16"},
        {"port negative", "[[servers]]\nname = 'a'\nport = -1\n", "invalid value: integer `-1`, expected u16"},
        {"port a float", "[[servers]]\nname = 'a'\nport = 80.0\n", "invalid type: floating point `80.0`, expected u16"},
        {"port digits", "[[servers]]\nname = 'a'\nport = '80'\n", "invalid type: string \"80\", expected u16"},
        {"forward without remotePort", "[[servers]]\nname = 'a'\n[[servers.forwards]]\nlocalPort = 1\nremoteHost = ''\n",
         "missing field `remotePort`"},
        {"forward too short", "[[servers]]\nname = 'a'\nforwards = [[1, 'h']]\n",
         "invalid length 2, expected struct Forward with 3 elements"},
        {"forwards as one table", "[[servers]]\nname = 'a'\n[servers.forwards]\nlocalPort = 1\n",
         "invalid type: map, expected a sequence"},
        {"env element a string", "[[servers]]\nname = 'a'\nenv = ['K=v']\n",
         "invalid type: string \"K=v\", expected struct EnvVar"},
        {"env date-time element", "[[servers]]\nname = 'a'\nenv = [1979-05-27]\n", "missing field `key`"},
        {"snippet without body", "[[snippets]]\nname = 'n'\n", "missing field `body`"},
        {"snippet without either", "[[snippets]]\nid = 'x'\n", "missing field `name`"},
        {"snippet flag a string", "[[snippets]]\nname = 'n'\nbody = 'b'\nsendEnter = 'true'\n",
         "invalid type: string \"true\", expected a boolean"},
        {"snippet too short", "snippets = [['s1', 'Build']]\n", "invalid length 2, expected struct Snippet with 9 elements"},
        {"snippets as a table", "snippets = { name = 'a', body = 'b' }\n", "invalid type: map, expected a sequence"},
        {"project without path", "[[projects]]\ncoord = true\n", "missing field `path`"},
        {"project budget a string", "[[projects]]\npath = 'p'\nbudgetUsd = '5'\n",
         "invalid type: string \"5\", expected f64"},
        {"version negative", "version = -1\n", "invalid value: integer `-1`, expected u32"},
        {"settings a string", "settings = 'dark'\n", "invalid type: string \"dark\", expected struct Settings"},
        {"settings array of tables", "[[settings]]\ntheme = 'x'\n", "invalid type: map, expected a string"},
        {"fontSize too large", "[settings]\nfontSize = 4294967296\n", "invalid value: integer `4294967296`, expected u32"},
        {"fontSize a float", "[settings]\nfontSize = 14.0\n", "invalid type: floating point `14.0`, expected u32"},
        {"fontSize a huge float", "[settings]\nfontSize = 1e16\n",
         "invalid type: floating point `10000000000000000.0`, expected u32"},
        {"fontSize inf", "[settings]\nfontSize = -inf\n", "invalid type: floating point `-inf`, expected u32"},
        {"cursorBlink an integer", "[settings]\ncursorBlink = 1\n", "invalid type: integer `1`, expected a boolean"},
        {"pinned second element", "[settings]\npinnedServers = ['a', 1]\n", "invalid type: integer `1`, expected a string"},
        {"keybinds a string", "[settings]\nkeybinds = 'x'\n", "invalid type: string \"x\", expected a map"},
        {"keybind not a string", "[settings.keybinds]\na = 1\n", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_of(c.text), c.message);
    }
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// dotted(3) gives "a.a.a". At least one segment is required, as 0 would wrap around to a huge
// repeat count.
std::string dotted(std::size_t segments) { return "a" + repeated(".a", segments - 1); }

// Tables and arrays nest at most 128 deep. Deeper text once reached the parser, whose recursion
// over 100,000 dotted parts took the process down.
TEST(TomlDocument, NestingPastTheLimitIsRefused) {
    const std::string schedule = "[[snippets]]\nname = 'n'\nbody = 'b'\nschedule = ";
    struct Case {
        const char* name;
        std::string text;
        int line;  // 0: read without error
        int column;
    };
    // An error in brackets points at the one that crosses the limit: after "x = " the 129th is at
    // column 133, and with five characters per "{a = " at 4 + 128 * 5 + 1 = 645. Headers and
    // dotted keys are reported at their start. An array header costs one level more than a plain
    // one, so 128 parts already fail. The last part of a dotted key is a value, not a table, so
    // 129 parts pass; below a header of 100 parts, 30 more make 129 levels and fail.
    const Case cases[] = {
        {"128 inline arrays", "x = " + repeated("[", 128) + repeated("]", 128) + "\n", 0, 0},
        {"129 inline arrays", "x = " + repeated("[", 129) + repeated("]", 129) + "\n", 1, 133},
        {"100,000 inline arrays", "x = " + repeated("[", 100000) + repeated("]", 100000) + "\n", 1, 133},
        {"unclosed arrays", "x = " + repeated("[", 100000), 1, 133},
        {"inline tables", "x = " + repeated("{a = ", 129) + "1" + repeated("}", 129) + "\n", 1, 645},
        {"arrays in a schedule", schedule + repeated("[", 126) + repeated("]", 126) + "\n", 0, 0},
        {"too deep in a schedule", schedule + repeated("[", 127) + repeated("]", 127) + "\n", 4, 138},
        {"header of 128 parts", "[" + dotted(128) + "]\nk = 1\n", 0, 0},
        {"header of 129 parts", "[" + dotted(129) + "]\nk = 1\n", 1, 1},
        {"header of 100,000 parts", "[" + dotted(100000) + "]\nk = 1\n", 1, 1},
        {"array header of 128 parts", "[[" + dotted(128) + "]]\nk = 1\n", 1, 1},
        {"array header of 100,000 parts", "[[" + dotted(100000) + "]]\n", 1, 1},
        {"dotted key of 129 parts", dotted(129) + " = 1\n", 0, 0},
        {"dotted key of 130 parts", "\n  " + dotted(130) + " = 1\n", 2, 3},
        {"dotted key of 100,000 parts", dotted(100000) + " = 1\n", 1, 1},
        {"dotted key below a header", "[" + dotted(100) + "]\n" + dotted(30) + " = 1\n", 2, 1},
        {"dotted key in an inline table", "x = { " + dotted(129) + " = 1 }\n", 1, 7},
        {"brackets in strings and comments",
         "x = \"" + repeated("[", 200) + "\"\ny = '" + repeated("{", 200) + "'\nz = \"\"\"\n" + repeated("[", 200) +
             "\"\"\"\n# " + repeated("[", 200) + "\nw = '''" + repeated("[", 200) + "'''\n",
         0, 0},
        {"dots in quoted keys",
         "'" + dotted(200) + "' = 1\n\"b." + dotted(200) + "\" = 1\n[\"c." + dotted(200) + "\"]\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_store_toml(c.text);
        if (c.line == 0) {
            // The excerpt is limited to 300 characters because some inputs are 100,000 parts long.
            EXPECT_TRUE(r) << r.error().substr(0, 300);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().substr(0, r.error().find('\n')),
                  "TOML parse error at line " + std::to_string(c.line) + ", column " + std::to_string(c.column));
        EXPECT_EQ(message_of(c.text), "recursion limit exceeded");
    }
}

TEST(TomlDocument, ErrorReportPointsAtTheValue) {
    auto r = read_store_toml("[settings]\nfontSize = -1\n");
    ASSERT_FALSE(r);
    // "fontSize = " takes 11 characters, so the value starts at column 12, and two carets cover
    // "-1".
    EXPECT_EQ(r.error(),
              "TOML parse error at line 2, column 12\n"
              "  |\n"
              "2 | fontSize = -1\n"
              "  |            ^^\n"
              "invalid value: integer `-1`, expected u32\n");

    // Columns count characters; the carets count the bytes under the value.
    auto wide = read_store_toml("[settings]\ntheme = \"é\"\nfont = 'ü'\nfontSize = 'é'\n");
    ASSERT_FALSE(wide);
    // Two quotes and a two-byte letter make four carets, though the value is three characters
    // wide.
    EXPECT_EQ(wide.error(),
              "TOML parse error at line 4, column 12\n"
              "  |\n"
              "4 | fontSize = 'é'\n"
              "  |            ^^^^\n"
              "invalid type: string \"é\", expected u32\n");

    auto syntax = read_store_toml("a = 1\nb = = 2\n");
    ASSERT_FALSE(syntax);
    // rfind with position 0 tests for a prefix. Only the position and the quoted line are pinned,
    // leaving the wording of the syntax message free.
    EXPECT_EQ(syntax.error().rfind("TOML parse error at line 2, column 5\n  |\n2 | b = = 2\n  |     ^\n", 0), 0u)
        << syntax.error();

    auto repeated = read_store_toml("[settings]\ntheme = 'a'\ntheme = 'b'\n");
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().rfind("TOML parse error at line 3,", 0), 0u) << repeated.error();
}

// The report of an error on a long line quotes only the part around the column, so that a line of
// 100,000 characters makes a notice of a few lines, not of twice its length; the caret still stands
// under the character the column names.
TEST(TomlDocument, ErrorReportQuotesALongLineAroundTheColumn) {
    const std::string pad(100, 'x');
    const struct {
        const char* name;
        std::string line;
        bool cut_before, cut_after;
    } cases[] = {
        {"deep at the start", "a = " + std::string(100000, '['), true, true},
        {"in the middle", "s = '" + pad + "'\x01" + pad, true, true},
        {"near the end", "s = '" + pad + "'\x01", true, false},
        {"near the start", "s = 1 = " + pad, false, true},
        {"short enough", "x = = 1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_store_toml(c.line + "\n");
        ASSERT_FALSE(r);
        const std::string& report = r.error();
        EXPECT_LT(report.size(), 400u);
        // "TOML parse error at line 1, column C", "  |", "1 | <quoted>", "  |<blanks>^…", the message.
        std::vector<std::string> lines;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_GE(lines.size(), 5u) << report;
        // The column is the last word of the first line.
        const int column = std::stoi(lines[0].substr(lines[0].rfind(' ') + 1));
        ASSERT_TRUE(lines[2].starts_with("1 | ")) << report;
        const std::string quoted = lines[2].substr(4);
        const auto caret = lines[3].find('^');
        ASSERT_NE(caret, std::string::npos) << report;
        // "1 | " and the caret line's margin are both four wide, so caret - 4 indexes the quoted
        // text, including any leading "...". A caret inside the margin would wrap to a huge
        // unsigned number and fail here too.
        ASSERT_LT(caret - 4, quoted.size()) << report;
        // Columns start at 1, hence the subtraction. These lines are pure ASCII, so a column
        // counted in characters can index bytes.
        EXPECT_EQ(quoted[caret - 4], c.line[std::size_t(column) - 1]) << report;
        // None of the input lines contains a dot, so "..." can only be the mark of a cut.
        EXPECT_EQ(quoted.starts_with("..."), c.cut_before) << report;
        EXPECT_EQ(quoted.ends_with("..."), c.cut_after) << report;
    }
}

}  // namespace
}  // namespace quorvane::config
