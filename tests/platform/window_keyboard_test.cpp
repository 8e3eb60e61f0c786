// Where typing lands in the real window after what a mouse user does, with real X pointer clicks
// and key presses (xdotool) on a private X server. The page only says where its elements are; what
// typing reached is read from the files the typed commands write.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/store.h"
#include "keys/known_hosts.h"
#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "support/xvfb.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Posts, as a command the trace shows, the centres of the elements a user clicks, which layers are
// open and whether the visible terminal draws its cursor as focused, whenever any of it changes.
// The element with the keyboard is there for failure messages only: where typing went is judged by
// what the typed commands wrote.
const std::string layout_reporter = R"js((function(){
var post=function(c){window.webkit.messageHandlers.quorvane.postMessage(JSON.stringify({cmd:c,args:{}}));};
var shown=function(e){var r=e.getBoundingClientRect();return r.width>0&&r.height>0;};
var at=function(e){var r=e.getBoundingClientRect();return [Math.round(r.left+r.width/2),Math.round(r.top+r.height/2)];};
var last='';
setInterval(function(){
var o={};
var one=function(name,q){var e=document.querySelector(q);if(e&&shown(e))o[name]=at(e);};
one('skip','.ob-skip');one('welcome','[data-testid=welcome]');one('shellButton','.connect-foot .btn:first-child');
one('addServer','.connect-foot .btn:nth-child(2)');one('serverEditor','[data-testid=server-editor]');
one('gear','.status-settings');one('settings','[data-testid=settings-view]');one('list','.tt-list-btn');
one('tabList','.ttab-list');one('tabMenu','.tab-menu');one('rename','.ttab-rename');one('close','.wc-close');
one('quitQuestion','.confirm-card');one('quitCancel','.confirm-card .confirm-actions .btn:not(.danger)');
one('password','[data-testid=password-prompt]');one('statusBar','.statusbar .status-left');
one('serverSearch','.tui-search input');var query=document.querySelector('.tui-search input');o.serverQuery=query?query.value:'';one('quickConnect','.srow.adhoc');
one('passwordCancel','[data-testid=password-prompt] .modal-actions .btn:not(.primary)');
one('termSearch','.term-search');one('matchCase','.term-search button:first-of-type');one('screen','.tab-layout:not([style*=none]) .xterm-screen');
o.tabs=[].map.call(document.querySelectorAll('.toptabs .ttab'),function(t){var x=t.querySelector('.ttab-title')||t;
return {at:at(x),title:x.textContent.trim(),active:t.classList.contains('active')};});
o.rows=[].filter.call(document.querySelectorAll('[data-testid=srow]'),shown).map(function(r){
return {at:at(r),name:(r.querySelector('.srow-name')||r).textContent.trim()};});
o.sessions=document.querySelectorAll('.tab-layout:not([style*=none]) .terminal-wrap[data-session-id]:not([data-session-id=""])').length;
var term=document.querySelector('.tab-layout:not([style*=none]) .xterm');o.solidCursor=!!term&&term.classList.contains('focus');
o.view=[innerWidth,innerHeight];var a=document.activeElement;o.keyboard=a?a.tagName+'.'+a.className:'';
var s=JSON.stringify(o);if(s!==last){last=s;post('test:layout '+s);}
},100);
return 'reporting';})())js";

constexpr const char* layout_line = "quorvane-test-command: main test:layout ";

// The real window of a fresh profile, started without a session bus on a display of its own, and
// the X pointer and keyboard that drive it.
class RealWindow {
public:
    // `env` entries are added to the window's environment, or replace what is there.
    explicit RealWindow(std::vector<std::string> env = {})
        : display_("DISPLAY", x_.display()),
          no_bus_("DBUS_SESSION_BUS_ADDRESS", std::nullopt),
          app_({build::quorvane_test_host(), "--multi"}, with_window_env(std::move(env))) {}

    // Skips the first-start wizard with the mouse, leaving the empty window.
    void skip_first_start() {
        const auto wizard = wait_for([](const Json& l) { return l.contains("skip"); }, "the first-start wizard");
        click(wizard, "skip");
        wait_for([](const Json& l) { return l.contains("welcome") && !l.contains("skip"); }, "the empty window");
    }

    // The layout as the page last reported it, waiting at most 15 s for one where `done` holds. The
    // page lays itself out before the window has its size, and its first positions are then not
    // where it ends up: only a layout of the window's own size counts.
    Json wait_for(const std::function<bool(const Json&)>& done, const std::string& what) {
        Json layout;
        const bool held = wait_until(
            [&] {
                layout = latest_layout();
                return layout.value("view", Json()) == Json::array({window().width, window().height}) && done(layout);
            },
            15s);
        if (!held) ADD_FAILURE() << "no " << what << " in the window; the page last reported " << layout.dump();
        return layout;
    }

    void click(const Json& layout, const std::string& element, int button = 1) { click_at(centre(layout, element), button); }
    void click_at(const Json& at, int button = 1) { xdotool({"mousemove", screen_x(at), screen_y(at), "click", std::to_string(button)}); }
    void double_click_at(const Json& at) {
        xdotool({"mousemove", screen_x(at), screen_y(at), "click", "--repeat", "2", "--delay", "80", "1"});
    }
    // Shift opens the pane's menu whatever the right button is set to do.
    void shift_right_click(const Json& layout, const std::string& element) {
        const auto at = centre(layout, element);
        xdotool({"mousemove", screen_x(at), screen_y(at), "keydown", "shift", "click", "3", "keyup", "shift"});
    }
    void key(const std::string& name) { xdotool({"key", name}); }
    void type(const std::string& text) { xdotool({"type", "--delay", "15", text}); }
    void type_line(const std::string& text) {
        type(text);
        key("Return");
    }

private:
    static std::vector<std::string> with_window_env(std::vector<std::string> env) {
        // Xvfb has no GPU: WebKit's DMA-BUF renderer would paint nothing there.
        env.insert(env.begin(), {"WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "QUORVANE_TEST_TRACE=1", "WEBKIT_DISABLE_DMABUF_RENDERER=1",
                                 "SHELL=/bin/bash", "QUORVANE_TEST_EVAL=" + layout_reporter});
        return env;
    }

    Json latest_layout() {
        const auto lines = app_.lines();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const auto start = line->find(layout_line);
            if (start == std::string::npos) continue;
            auto layout = Json::parse(line->substr(start + std::string(layout_line).size()), nullptr, false);
            if (!layout.is_discarded()) return layout;
        }
        return Json::object();
    }

    static Json centre(const Json& layout, const std::string& element) {
        if (!layout.contains(element)) ADD_FAILURE() << "no " << element << " to click in " << layout.dump();
        return layout.value(element, Json::array({0, 0}));
    }

    // Page coordinates on the screen: the window's corner plus the point in its page.
    std::string screen_x(const Json& at) { return std::to_string(window().x + at[0].get<int>()); }
    std::string screen_y(const Json& at) { return std::to_string(window().y + at[1].get<int>()); }

    const WindowInfo& window() {
        if (!window_.viewable) {
            const bool shown = wait_until([&] { return find_window(x_.display(), "Quorvane", window_) && window_.viewable; }, 15s);
            if (!shown) ADD_FAILURE() << "the main window is not on the screen";
        }
        return window_;
    }

    static void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        const auto result = run_program(args, "", 10s);
        if (result.exit_code != 0) ADD_FAILURE() << "xdotool " << args.at(1) << " failed: " << result.err;
    }

    Xvfb x_;
    ScopedEnv display_;
    ScopedEnv no_bus_;
    BackgroundProgram app_;
    WindowInfo window_;
};

std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits for a line a typed command writes, which the shell finishes with a line end.
std::string written_line(const std::filesystem::path& file) {
    std::string text;
    wait_until([&] { return (text = text_of(file)).ends_with('\n'); }, 10s);
    return text;
}

std::size_t tab_count(const Json& layout) { return layout.value("tabs", Json::array()).size(); }

bool tab_is_active(const Json& layout, std::size_t index, std::size_t count) {
    const auto tabs = layout.value("tabs", Json::array());
    return tabs.size() == count && index < count && tabs[index].value("active", false);
}

// Where the tab at `index` shows its title.
Json tab_at(const Json& layout, std::size_t index) {
    const auto tabs = layout.value("tabs", Json::array());
    return index < tabs.size() ? tabs[index].value("at", Json()) : Json::array({0, 0});
}

Json first_tab(const Json& layout) { return tab_at(layout, 0); }

// A shell in a new active tab, connected: the tab count is `count` and the visible pane has its session.
auto shell_ready_in_tab(std::size_t index, std::size_t count) {
    return [=](const Json& l) { return tab_is_active(l, index, count) && l.value("sessions", 0) == 1; };
}

// What the mouse does, closing again whatever it opened; then the keyboard belongs to tab `tab`.
struct MouseCase {
    std::string name;
    std::function<void(RealWindow&)> act;
    std::size_t tab = 0;
};

void open_then_escape(RealWindow& w, const std::string& opener, const std::string& layer) {
    w.click(w.wait_for([&](const Json& l) { return l.contains(opener); }, opener), opener);
    w.wait_for([&](const Json& l) { return l.contains(layer); }, layer);
    w.key("Escape");
    w.wait_for([&](const Json& l) { return !l.contains(layer); }, layer + " closed");
}

const std::vector<MouseCase> mouse_cases = {
    {"clicking the second tab",
     [](RealWindow& w) {
         const auto l = w.wait_for([](const Json& l) { return tab_count(l) == 2; }, "two tabs");
         w.click_at(tab_at(l, 1));
         w.wait_for([](const Json& l) { return tab_is_active(l, 1, 2); }, "the second tab active");
     },
     1},
    {"clicking the first tab",
     [](RealWindow& w) {
         w.click_at(first_tab(w.wait_for([](const Json& l) { return tab_count(l) == 2; }, "two tabs")));
         w.wait_for([](const Json& l) { return tab_is_active(l, 0, 2); }, "the first tab active");
     }},
    {"renaming a tab, ended with Enter",
     [](RealWindow& w) {
         w.double_click_at(first_tab(w.wait_for([](const Json& l) { return tab_count(l) == 2; }, "two tabs")));
         w.wait_for([](const Json& l) { return l.contains("rename"); }, "the rename field");
         w.key("ctrl+a");
         w.type_line("build box");
         w.wait_for([](const Json& l) { return !l.contains("rename") && l.value(Json::json_pointer("/tabs/0/title"), "") == "build box"; },
                    "the renamed tab");
     }},
    // The other tab: the engine counts a click on the spot of the last double click, soon after it,
    // as a third click, which opens no rename field.
    {"renaming a tab, ended with Escape",
     [](RealWindow& w) {
         w.double_click_at(tab_at(w.wait_for([](const Json& l) { return tab_count(l) == 2; }, "two tabs"), 1));
         w.wait_for([](const Json& l) { return l.contains("rename"); }, "the rename field");
         w.key("Escape");
         w.wait_for([](const Json& l) { return !l.contains("rename"); }, "the rename field closed");
     },
     1},
    {"the tab context menu, closed with Escape",
     [](RealWindow& w) {
         w.click_at(first_tab(w.wait_for([](const Json& l) { return tab_count(l) == 2; }, "two tabs")), 3);
         w.wait_for([](const Json& l) { return l.contains("tabMenu"); }, "the tab menu");
         w.key("Escape");
         w.wait_for([](const Json& l) { return !l.contains("tabMenu"); }, "the tab menu closed");
     }},
    {"the tab context menu, closed with a click on the status bar, which takes no keys",
     [](RealWindow& w) {
         w.click_at(first_tab(w.wait_for([](const Json& l) { return tab_count(l) == 2; }, "two tabs")), 3);
         const auto open = w.wait_for([](const Json& l) { return l.contains("tabMenu") && l.contains("statusBar"); }, "the tab menu");
         w.click(open, "statusBar");
         w.wait_for([](const Json& l) { return !l.contains("tabMenu"); }, "the tab menu closed");
     }},
    {"the pane context menu, closed with Escape",
     [](RealWindow& w) {
         w.shift_right_click(w.wait_for([](const Json& l) { return l.contains("screen"); }, "the pane"), "screen");
         w.wait_for([](const Json& l) { return l.contains("tabMenu"); }, "the pane menu");
         w.key("Escape");
         w.wait_for([](const Json& l) { return !l.contains("tabMenu"); }, "the pane menu closed");
     }},
    {"the tab list (≡), opened and closed with the mouse",
     [](RealWindow& w) {
         w.click(w.wait_for([](const Json& l) { return l.contains("list"); }, "the tab list button"), "list");
         const auto open = w.wait_for([](const Json& l) { return l.contains("tabList"); }, "the tab list");
         w.click(open, "list");
         w.wait_for([](const Json& l) { return !l.contains("tabList"); }, "the tab list closed");
     }},
    {"the settings gear, closed with Escape", [](RealWindow& w) { open_then_escape(w, "gear", "settings"); }},
    {"\"+ Add server\", closed with Escape", [](RealWindow& w) { open_then_escape(w, "addServer", "serverEditor"); }},
    {"the quick-connect password prompt, closed with Cancel",
     [](RealWindow& w) {
         w.click(w.wait_for([](const Json& l) { return l.contains("serverSearch"); }, "the server search"), "serverSearch");
         w.type("ann@127.0.0.1:1");
         // The engine may hand the page a click before keys typed ahead of it: the row is pressed
         // once the page has every key, or the last ones would reach whatever has the keyboard then.
         const auto typed = [](const Json& l) { return l.value("serverQuery", "") == "ann@127.0.0.1:1" && l.contains("quickConnect"); };
         w.click(w.wait_for(typed, "the quick-connect row"), "quickConnect");
         w.click(w.wait_for([](const Json& l) { return l.contains("passwordCancel"); }, "the password prompt"), "passwordCancel");
         w.wait_for([](const Json& l) { return !l.contains("password"); }, "the password prompt closed");
     }},
    {"the search bar, closed with Escape from its match-case button",
     [](RealWindow& w) {
         w.key("ctrl+f");
         w.click(w.wait_for([](const Json& l) { return l.contains("matchCase"); }, "the search bar"), "matchCase");
         w.key("Escape");
         w.wait_for([](const Json& l) { return !l.contains("termSearch"); }, "the search bar closed");
     }},
    {"the quit question from the page's close button, answered with Cancel",
     [](RealWindow& w) {
         w.click(w.wait_for([](const Json& l) { return l.contains("close"); }, "the close button"), "close");
         const auto asked = w.wait_for([](const Json& l) { return l.contains("quitCancel"); }, "the quit question");
         w.click(asked, "quitCancel");
         w.wait_for([](const Json& l) { return !l.contains("quitQuestion"); }, "the quit question closed");
     }},
};

TEST(WindowKeyboard, AfterEachMouseActionTypingReachesTheActiveTerminal) {
    TempHome home;
    // The close button asks while a shell runs, also where a tray would take the window instead.
    auto stored = config::default_config();
    stored.settings.closeToTray = false;
    ASSERT_TRUE(config::write_store(stored));
    RealWindow w;
    w.skip_first_start();

    // Two tabs, each with a shell that names its terminal: the first opened with the empty
    // window's key, the second with the sidebar's button.
    std::vector<std::string> ttys;
    auto name_terminal = [&](const std::string& file) {
        w.type_line("tty > ~/" + file);
        ttys.push_back(written_line(home.home() / file));
    };
    ASSERT_FALSE(testing::Test::HasFailure());
    w.key("s");
    w.wait_for(shell_ready_in_tab(0, 1), "a shell in the first tab");
    name_terminal("tty-first");
    w.click(w.wait_for([](const Json&) { return true; }, "layout"), "shellButton");
    w.wait_for(shell_ready_in_tab(1, 2), "a shell in the second tab");
    name_terminal("tty-second");
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_NE(ttys[0], ttys[1]);

    int step = 0;
    for (const auto& c : mouse_cases) {
        SCOPED_TRACE("after " + c.name);
        c.act(w);
        const auto file = "typed-" + std::to_string(++step);
        w.type_line("echo typed-here $(tty) > ~/" + file);
        EXPECT_EQ(written_line(home.home() / file), "typed-here " + ttys[c.tab])
            << "the page last reported " << w.wait_for([](const Json&) { return true; }, "layout").dump();
        // The terminal draws its cursor hollow while it has no keyboard.
        w.wait_for([](const Json& l) { return l.value("solidCursor", false); }, "a solid cursor");
    }
}

void trust_host_key(const Sshd& sshd) {
    const auto listed = run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(listed.out);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    const auto trusted = keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(sshd.port()), "ssh-ed25519", fingerprint);
    ASSERT_TRUE(trusted) << trusted.error();
}

config::Server saved_server(const std::string& name, const Sshd& sshd, const std::string& user) {
    config::Server s;
    s.id = name;
    s.name = name;
    s.host = "127.0.0.1";
    s.port = static_cast<std::uint16_t>(sshd.port());
    s.user = user;
    return s;
}

// Where the sidebar shows the server `name`; null while it shows none.
Json row_named(const Json& layout, const std::string& name) {
    for (const auto& row : layout.value("rows", Json::array())) {
        if (row.value("name", "") == name) return row.value("at", Json());
    }
    return {};
}

// With no session bus on an X display, a server that logs in with a key needs no secret from the
// credential store, and one without a saved password asks for it, whether a bus can then be
// started on the display or not. `env` is the window's own.
void connect_saved_servers_without_bus(const std::vector<std::string>& env) {
    TempHome home;
    Sshd key_server;
    trust_host_key(key_server);
    auto stored = config::default_config();
    auto key_login = saved_server("key box", key_server, key_server.user());
    key_login.auth = "key";
    key_login.keyRef = key_server.client_key().string();
    stored.servers.push_back(key_login);
    // The password user exists in its sshd only, which needs root to add it.
    std::optional<Sshd> password_server;
    if (Sshd::can_add_test_user()) {
        password_server.emplace(SshdOptions{.extra_config = {"PasswordAuthentication yes"}, .test_user = true});
        trust_host_key(*password_server);
        auto password_login = saved_server("password box", *password_server, Sshd::test_user);
        password_login.auth = "password";
        stored.servers.push_back(password_login);
    }
    ASSERT_TRUE(config::write_store(stored));
    RealWindow w(env);
    w.skip_first_start();

    const auto listed = w.wait_for([](const Json& l) { return !row_named(l, "key box").is_null(); }, "the key server's row");
    w.click_at(row_named(listed, "key box"));
    w.wait_for(shell_ready_in_tab(0, 1), "the key server's shell");
    w.type_line("echo typed-here > ~/landed");
    EXPECT_EQ(written_line(key_server.login_home() / "landed"), "typed-here\n");

    if (!password_server) return;
    const auto after = w.wait_for([](const Json& l) { return !row_named(l, "password box").is_null(); }, "the password server's row");
    w.click_at(row_named(after, "password box"));
    w.wait_for([](const Json& l) { return l.contains("password"); }, "the password prompt");
    w.type(Sshd::test_user_password);
    w.key("Return");
    w.wait_for(shell_ready_in_tab(1, 2), "the password server's shell");
    // Its user may write only where every user may.
    TempDir shared;
    std::filesystem::permissions(shared.path(), std::filesystem::perms::all);
    w.type_line("echo typed-here > " + (shared.path() / "landed").string());
    EXPECT_EQ(written_line(shared.path() / "landed"), "typed-here\n");
}

// GLib starts a bus on the display (dbus-launch), which may start a secret store of its own.
TEST(WindowKeyboard, WithoutASessionBusAKeyServerConnectsAndAPasswordServerAsks) {
    connect_saved_servers_without_bus({});
    if (!Sshd::can_add_test_user()) GTEST_SKIP() << "the password user needs root";
}

// As on a machine without dbus-launch: the credential store cannot be reached at all.
TEST(WindowKeyboard, WhereNoSessionBusCanBeStartedAKeyServerConnectsAndAPasswordServerAsks) {
    TempDir programs;
    std::error_code ec;
    for (const auto& program : std::filesystem::directory_iterator("/usr/bin", ec)) {
        if (program.path().filename() != "dbus-launch") std::filesystem::create_symlink(program.path(), programs.path() / program.path().filename());
    }
    connect_saved_servers_without_bus({"PATH=" + programs.path().string() + ":/usr/sbin:/sbin"});
    if (!Sshd::can_add_test_user()) GTEST_SKIP() << "the password user needs root";
}

}  // namespace
}  // namespace quorvane::test
