// The page's file and message dialog calls: what reaches the desktop and what the page gets back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>

#include "app/desktop_plugins.h"
#include "app/headless_desktop.h"
#include "support/stdio_exchange.h"

namespace quorvane::app {
namespace {

using platform::FileDialogKind;

// Swallows the events of a HeadlessDesktop in a test that looks at the answers alone.
struct NoEvents final : EventSink {
    void emit(std::string_view, std::string_view, const Json&) override {}
    void emit_json_text(std::string_view, std::string_view, std::string) override {}
};

// Records the dialog asked for and answers with the choice it was given.
struct ScriptedDesktop final : platform::DesktopShell {
    // From here to choose_files the members only fill out the interface: they report success, an
    // empty text or no tray, or do nothing.
    command::Result set_taskbar_badge(std::uint32_t) override { return Json(nullptr); }
    void unregister_hotkeys() override {}
    std::expected<void, std::string> register_hotkey(const platform::Hotkey&) override { return {}; }
    std::expected<std::string, std::string> read_clipboard_text() override { return ""; }
    std::expected<void, std::string> write_clipboard_text(const std::string&) override { return {}; }
    std::expected<void, std::string> notify(const std::string&, const std::string&, const std::string&) override { return {}; }
    void show_tray_icon(const platform::TrayIcon&) override {}
    void remove_tray_icon(const std::string&) override {}
    bool tray_host_present() const override { return false; }
    // Notes the window and the dialog first and replies before it returns, so a test can read both
    // the answer and the request as soon as its call is over.
    void choose_files(const std::string& window, const platform::FileDialog& dialog, platform::FileChoiceReply reply) override {
        shown_on = window;
        shown = dialog;
        reply(choice);
    }

    // Replies at once as well, as if the user had closed the message immediately.
    void show_message(const std::string& window, const platform::MessageDialog& dialog,
                      platform::MessageClosedReply reply) override {
        shown_on = window;
        message = dialog;
        reply(closed);
    }

    // No value stands for a dialog the user cancelled; an error stands for one that failed.
    platform::FileChoice choice = std::nullopt;
    // Holds success unless a test puts an error text in it.
    std::expected<void, std::string> closed;
    std::string shown_on;
    // Stays empty until a dialog is asked for, which is how the tests of malformed options see
    // that none was shown.
    std::optional<platform::FileDialog> shown;
    std::optional<platform::MessageDialog> message;
};

// Builds the list of strings a file choice holds from plain literals.
std::vector<std::string> paths(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Runs one dialog command for the window main and returns its answer. The reply has to arrive
// before dialog_plugin_command returns, because the callback writes to a local variable. The
// checks are EXPECT and not ASSERT, since ASSERT cannot leave a function that returns a value.
command::Result ask(platform::DesktopShell* desktop, std::string_view command, const Json& args) {
    std::optional<command::Result> answer;
    EXPECT_TRUE(dialog_plugin_command(desktop, command, args, "main", [&](const command::Result& r) { answer = r; }));
    EXPECT_TRUE(answer.has_value()) << "no answer";
    // Without a reply an error text comes back, so the caller's comparison fails and nothing is
    // thrown.
    return answer.value_or(std::unexpected(std::string("<none>")));
}

TEST(FileDialogs, TheOptionsReachTheDesktopAsAsked) {
    ScriptedDesktop desktop;
    // The arrays and objects are spelled out because the JSON library reads a braced list of pairs
    // that begin with a text as one object.
    Json bundle = Json::array({Json{{"name", "Quorvane bundle"}, {"extensions", Json::array({"qvex"})}}});
    ask(&desktop, "save", Json{{"options", {{"defaultPath", "quorvane-backup.qvex"}, {"filters", bundle}}}});
    ASSERT_TRUE(desktop.shown);
    EXPECT_EQ(desktop.shown_on, "main");
    EXPECT_EQ(desktop.shown->kind, FileDialogKind::save);
    EXPECT_EQ(desktop.shown->default_path, "quorvane-backup.qvex");
    ASSERT_EQ(desktop.shown->filters.size(), 1u);
    EXPECT_EQ(desktop.shown->filters[0].name, "Quorvane bundle");
    EXPECT_EQ(desktop.shown->filters[0].extensions, paths({"qvex"}));

    // The same desktop serves all four calls, and each call replaces the recorded dialog.
    ask(&desktop, "open", Json{{"options", {{"directory", true}, {"multiple", false}, {"title", "Choose a folder to open"}}}});
    EXPECT_EQ(desktop.shown->kind, FileDialogKind::open_folder);
    EXPECT_EQ(desktop.shown->title, "Choose a folder to open");
    EXPECT_FALSE(desktop.shown->multiple);
    // The file name suggested by the save call before must not carry over.
    EXPECT_FALSE(desktop.shown->default_path);

    // Save has no folder or multiple form: those options are the open dialog's alone.
    ask(&desktop, "save", Json{{"options", {{"directory", true}, {"multiple", true}}}});
    EXPECT_EQ(desktop.shown->kind, FileDialogKind::save);
    EXPECT_FALSE(desktop.shown->multiple);

    // With no `options` member at all the call is a plain choice of one file.
    ask(&desktop, "open", Json::object());
    EXPECT_EQ(desktop.shown->kind, FileDialogKind::open_file);
    EXPECT_TRUE(desktop.shown->filters.empty());
}

TEST(FileDialogs, TheAnswerTakesTheShapeTheCallAskedFor) {
    // The shape of the answer follows the options, not the number of paths chosen: one path is a
    // bare text, `multiple` makes it an array. A cancelled dialog and an empty choice both give
    // null, with `multiple` too, and a failure of the desktop reaches the page with its text
    // unchanged.
    const struct {
        const char* command;
        Json options;
        platform::FileChoice choice;
        command::Result expected;
    } cases[] = {
        {"open", Json::object(), std::nullopt, Json(nullptr)},
        {"open", Json::object(), paths({}), Json(nullptr)},
        {"open", Json::object(), paths({"/home/u/a.png"}), Json("/home/u/a.png")},
        {"open", Json{{"multiple", true}}, paths({"/a", "/b c"}), Json::array({"/a", "/b c"})},
        {"open", Json{{"multiple", true}}, std::nullopt, Json(nullptr)},
        {"open", Json{{"directory", true}}, paths({"/srv/project"}), Json("/srv/project")},
        {"save", Json::object(), paths({"/tmp/out.txt"}), Json("/tmp/out.txt")},
        {"save", Json::object(), std::nullopt, Json(nullptr)},
        {"save", Json::object(), std::unexpected(std::string("the portal failed")),
         std::unexpected(std::string("the portal failed"))},
    };
    for (const auto& c : cases) {
        ScriptedDesktop desktop;
        desktop.choice = c.choice;
        EXPECT_EQ(ask(&desktop, c.command, Json{{"options", c.options}}), c.expected) << c.command << " " << c.options.dump();
    }
}

TEST(FileDialogs, MalformedOptionsAreRefusedWithoutShowingADialog) {
    // Each row spoils one option, and the error names that option. In the first row about filters
    // the braces make a single object where a list is due; in the second the number among the
    // extensions spoils the whole list.
    const struct {
        Json args;
        const char* error;
    } cases[] = {
        {Json{{"options", "x"}}, "plugin:dialog|open needs an object `options`"},
        {Json{{"options", {{"directory", "yes"}}}}, "plugin:dialog|open needs a true or false `directory`"},
        {Json{{"options", {{"multiple", 1}}}}, "plugin:dialog|open needs a true or false `multiple`"},
        {Json{{"options", {{"title", 3}}}}, "plugin:dialog|open needs a text `title`"},
        {Json{{"options", {{"defaultPath", false}}}}, "plugin:dialog|open needs a text `defaultPath`"},
        {Json{{"options", {{"filters", {{"name", "Image"}}}}}}, "plugin:dialog|open needs filters [{name, extensions}]"},
        {Json{{"options", {{"filters", Json::array({Json{{"name", "Image"}, {"extensions", {"png", 1}}}})}}}},
         "plugin:dialog|open needs filters [{name, extensions}]"},
    };
    for (const auto& c : cases) {
        ScriptedDesktop desktop;
        EXPECT_EQ(ask(&desktop, "open", c.args), command::Result(std::unexpected(std::string(c.error)))) << c.args.dump();
        // The options are checked before the desktop is asked, so the user never sees a dialog for
        // a refused call.
        EXPECT_FALSE(desktop.shown) << c.args.dump();
    }
}

TEST(FileDialogs, OnlyOpenSaveAndMessageAreServed) {
    ScriptedDesktop desktop;
    bool answered = false;
    // False means the command is not one of the dialog plugin's. The callback is then left alone,
    // so the caller is still free to give the one answer.
    EXPECT_FALSE(dialog_plugin_command(&desktop, "confirm", Json::object(), "main", [&](const command::Result&) { answered = true; }));
    EXPECT_FALSE(answered);
    // Without a desktop the command still counts as served, which ask() checks, and it is answered
    // with an error.
    EXPECT_EQ(ask(nullptr, "open", Json::object()), command::Result(std::unexpected(std::string("no file dialog without a desktop"))));
    EXPECT_EQ(ask(nullptr, "message", Json{{"message", "hi"}}),
              command::Result(std::unexpected(std::string("no message dialog without a desktop"))));
}

TEST(MessageDialogs, TheMessageReachesTheDesktopAsAskedAndIsAnsweredOnceClosed) {
    using platform::MessageKind;
    // A null member means the same as an absent one, as the first two rows show: the kind falls
    // back to info, and the title and button label to empty texts.
    const struct {
        Json args;
        MessageKind kind;
        const char* title;
        const char* ok_label;
    } cases[] = {
        {Json{{"message", "Saved."}}, MessageKind::info, "", ""},
        {Json{{"message", "Saved."}, {"title", nullptr}, {"kind", nullptr}, {"okButtonLabel", nullptr}}, MessageKind::info, "", ""},
        {Json{{"message", "Disk full"}, {"title", "Export"}, {"kind", "error"}, {"okButtonLabel", "Got it"}}, MessageKind::error, "Export", "Got it"},
        {Json{{"message", "Careful"}, {"kind", "warning"}}, MessageKind::warning, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        ScriptedDesktop desktop;
        // The page gets null once the message is closed; there is nothing to choose and so nothing
        // to report.
        EXPECT_EQ(ask(&desktop, "message", c.args), Json(nullptr));
        ASSERT_TRUE(desktop.message);
        EXPECT_EQ(desktop.shown_on, "main");
        EXPECT_EQ(desktop.message->message, c.args["message"].get<std::string>());
        EXPECT_EQ(desktop.message->kind, c.kind);
        EXPECT_EQ(desktop.message->title, c.title);
        EXPECT_EQ(desktop.message->ok_label, c.ok_label);
    }
    // An error while the message is shown replaces the null, with the desktop's own text.
    ScriptedDesktop failing;
    failing.closed = std::unexpected(std::string("the display went away"));
    EXPECT_EQ(ask(&failing, "message", Json{{"message", "x"}}), command::Result(std::unexpected(std::string("the display went away"))));
}

TEST(MessageDialogs, MalformedArgumentsAreRefusedWithoutShowingADialog) {
    // Only `message` is required, but an optional member that is present must have the right type.
    // An unknown kind is refused and does not fall back to info as a null one does.
    const struct {
        Json args;
        const char* error;
    } cases[] = {
        {Json::object(), "plugin:dialog|message needs a text `message`"},
        {Json{{"message", 3}}, "plugin:dialog|message needs a text `message`"},
        {Json{{"message", "x"}, {"title", false}}, "plugin:dialog|message needs a text `title`"},
        {Json{{"message", "x"}, {"okButtonLabel", 1}}, "plugin:dialog|message needs a text `okButtonLabel`"},
        {Json{{"message", "x"}, {"kind", "question"}}, "plugin:dialog|message needs a `kind` of \"info\", \"warning\" or \"error\""},
        {Json{{"message", "x"}, {"kind", 2}}, "plugin:dialog|message needs a `kind` of \"info\", \"warning\" or \"error\""},
    };
    for (const auto& c : cases) {
        ScriptedDesktop desktop;
        EXPECT_EQ(ask(&desktop, "message", c.args), command::Result(std::unexpected(std::string(c.error)))) << c.args.dump();
        EXPECT_FALSE(desktop.message) << c.args.dump();
    }
}

// Goes through the host's own line exchange, where the answer and the event are separate lines of
// one output.
TEST(MessageDialogs, TheStdioHostShowsTheMessageAsAnEventAndClosesItAtOnce) {
    auto lines = test::stdio_exchange({
        test::request(1, "plugin:dialog|message", {{"message", "Backup written"}, {"kind", "warning"}, {"title", "Export"}}),
    });
    const Json answer = test::answer_for(lines, 1);
    // The key is tested first because reading an absent key from a constant JSON object is
    // undefined in the library.
    EXPECT_TRUE(answer.contains("ok") && answer["ok"].is_null()) << answer.dump();
    std::optional<Json> shown;
    for (const Json& line : lines) {
        if (line.value("event", "") == "message-dialog-shown") shown = line;
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["window"], "main");
    // The request gave no button label, and the event still carries the member, as an empty text.
    EXPECT_EQ((*shown)["payload"], (Json{{"kind", "warning"}, {"title", "Export"}, {"message", "Backup written"}, {"okLabel", ""}}));
}

TEST(FileDialogs, AHostWithoutADesktopGivesTheTestsAnswersInOrderThenFails) {
    NoEvents events;
    // Two answers for three calls: a chosen folder, a cancelled dialog, and then an empty queue. A
    // cancelled dialog gives null while the empty queue gives an error, so a test that opens one
    // dialog too many notices it.
    std::deque<platform::FileChoice> answers = {paths({"/srv/a"}), std::nullopt};
    HeadlessDesktop desktop(events, std::move(answers));
    Json folder{{"options", {{"directory", true}}}};
    EXPECT_EQ(ask(&desktop, "open", folder), Json("/srv/a"));
    EXPECT_EQ(ask(&desktop, "open", folder), Json(nullptr));
    EXPECT_EQ(ask(&desktop, "open", folder), command::Result(std::unexpected(std::string("no file dialog without a desktop"))));
}

TEST(FileDialogs, TheTestAnswersAreReadFromTheEnvironmentOnlyWhenWellFormed) {
    // The three good entries show the forms an answer can take: null for a cancelled dialog, a
    // text for one path, a list for several. Anything but an array counts as no answers.
    const struct {
        const char* value;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"[null, \"/a\", [\"/b\", \"/c\"]]", 3},
        {"not json", 0},
        {"{\"a\": 1}", 0},
        {"[\"/a\", 3]", 0},  // one bad entry: none, so no test runs on a shifted queue
    };
    for (const auto& c : cases) {
        ::setenv("QUORVANE_TEST_DIALOG_ANSWERS", c.value, 1);
        EXPECT_EQ(test_dialog_answers().size(), c.count) << c.value;
    }
    ::unsetenv("QUORVANE_TEST_DIALOG_ANSWERS");
}

TEST(FileDialogs, TheStdioHostAnswersWithTheGivenAnswerAndShowsTheDialogAsAnEvent) {
    ::setenv("QUORVANE_TEST_DIALOG_ANSWERS", "[\"/srv/project\"]", 1);
    // One answer is set for two requests, so the first call uses it up and the second finds none.
    // The variable is set before the exchange and removed after it, so that later tests start
    // without answers.
    auto lines = test::stdio_exchange({
        test::request(1, "plugin:dialog|open", {{"options", {{"directory", true}, {"title", "Choose a folder to open"}}}}),
        test::request(2, "plugin:dialog|save", {{"options", {{"defaultPath", "x.txt"}}}}),
    });
    ::unsetenv("QUORVANE_TEST_DIALOG_ANSWERS");
    EXPECT_EQ(test::answer_for(lines, 1)["ok"], "/srv/project");
    EXPECT_EQ(test::answer_for(lines, 2)["err"], "no file dialog without a desktop");
    std::optional<Json> shown;
    for (const Json& line : lines) {
        // A later event would replace an earlier one here. The checks below expect the folder
        // dialog, so the save call that found no answer may not announce a dialog after it.
        if (line.value("event", "") == "file-dialog-shown") shown = line;
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["window"], "main");
    EXPECT_EQ((*shown)["payload"]["kind"], "folder");
    EXPECT_EQ((*shown)["payload"]["title"], "Choose a folder to open");
}

}  // namespace
}  // namespace quorvane::app
