// The real GTK window with the real page, on a private X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/gpu_render_node.h"
#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/http_receiver.h"
#include "support/session_bus.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> window_env(const Xvfb& x, const TempHome& home) {
    // Xvfb has no GPU: WebKit's DMA-BUF renderer would paint nothing there.
    return {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "QUORVANE_TEST_TRACE=1",
            "WEBKIT_DISABLE_DMABUF_RENDERER=1",
            "XDG_CACHE_HOME=" + (home.root() / "cache").string()};
}

// The same, with `script` run in the main page once it has loaded; its value is printed.
std::vector<std::string> window_env(const Xvfb& x, const TempHome& home, const std::string& script) {
    auto env = window_env(x, home);
    env.push_back("QUORVANE_TEST_EVAL=" + script);
    return env;
}

std::filesystem::path offline_page(const TempHome& home) { return home.data_home() / "app.quorvane.desktop" / "offline.html"; }

// The name a tray host (KDE, or GNOME's indicator extension) holds on the session bus.
constexpr const char* status_notifier_watcher = "org.kde.StatusNotifierWatcher";

// The window's environment on a private session bus, which has a tray host only when the test
// put one there.
std::vector<std::string> on_bus(std::vector<std::string> env, const SessionBus& bus) {
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    return env;
}

TEST(WindowHost, OpensTheMainWindowWhichThePageShowsOncePainted) {
    TempHome home;
    Xvfb x;
    BackgroundProgram app({build::quorvane(), "--multi"}, window_env(x, home));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main ui_ready", 30s));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|show", 10s));

    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && window.viewable; }, 10s));
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 780);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(save_screenshot(x.display(), std::filesystem::path(build::artifacts_dir()) / "main-window.png"));
    EXPECT_EQ(app.stop(), 0);
}

bool file_holds(const std::filesystem::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.find(text) != std::string::npos;
}

// Only the test host reads the switches that load another page (whose origin may then call
// commands) and run script in the page: in the shipped program an environment variable changes
// neither.
TEST(WindowHost, TheShippedProgramIgnoresTheTestHostsSwitches) {
    for (const char* name : {"QUORVANE_DEV_URL", "QUORVANE_TEST_EVAL"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(file_holds(build::quorvane(), name));
        EXPECT_TRUE(file_holds(build::quorvane_test_host(), name));
    }
    TempHome home;
    Xvfb x;
    HttpReceiver server({{"/other.html", {200, "<!doctype html><title>Quorvane</title><p>another page"}}});
    auto env = window_env(x, home, "'evaluated'");
    env.push_back("QUORVANE_DEV_URL=" + server.url("/other.html"));
    BackgroundProgram app({build::quorvane(), "--multi"}, env);
    auto loaded = app.wait_for_line("quorvane-test-loaded: main ", 30s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, "quorvane-test-loaded: main quorvane://app/index.html");
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main ui_ready", 30s));
    EXPECT_EQ(app.stop(), 0);
    EXPECT_TRUE(server.received().empty());
    for (const auto& line : app.lines()) EXPECT_EQ(line.find("quorvane-test-eval"), std::string::npos) << line;
}

// The children of `pid`, of every one of its threads.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) found.push_back(child);
    }
    return found;
}

// Gone, or ended and waiting only to be reaped by its new parent.
bool has_ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// Without a GPU the page gets no WebGL context, whose software GL would cost the web process memory
// and its terminals would not draw with anyway.
TEST(WindowHost, WithoutAGpuThePageHasNoWebgl) {
    if (platform::has_gpu_render_node()) GTEST_SKIP() << "this machine has a GPU render node";
    TempHome home;
    Xvfb x;
    auto env = window_env(x, home, "['webgl2', 'webgl'].map((kind) => String(!!document.createElement('canvas').getContext(kind))).join(' ')");
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    auto line = app.wait_for_line("quorvane-test-eval:", 30s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "quorvane-test-eval: \"false false\"");
}

TEST(WindowHost, LocalStorageSurvivesARestart) {
    TempHome home;
    Xvfb x;
    {
        auto env = window_env(x, home, "localStorage.setItem('quorvane.test', 'kept'); 'written'");
        BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
        ASSERT_TRUE(app.wait_for_line("quorvane-test-eval: \"written\"", 30s));
        // WebKit's helpers write the storage: one still running when the program has ended may
        // not have written what the page wrote last. Looked at as soon as the program is seen
        // ended, before it is reaped (the helpers hold its output open until they end too).
        const auto helpers = children_of(app.pid());
        ASSERT_FALSE(helpers.empty());
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        const auto hang_guard = Clock::now() + 30s;
        while (!has_ended(app.pid()) && Clock::now() < hang_guard) std::this_thread::sleep_for(1ms);
        for (pid_t helper : helpers) EXPECT_TRUE(has_ended(helper)) << "pid " << helper << " outlived the quit";
        EXPECT_EQ(app.stop(), 0);
    }
    auto env = window_env(x, home, "location.href + ' ' + localStorage.getItem('quorvane.test')");
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    auto line = app.wait_for_line("quorvane-test-eval:", 30s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "quorvane-test-eval: \"quorvane://app/index.html kept\"");
}

// A page served by a test server stands in for one that fails to start.
const std::string silent_page = "<!doctype html><title>Quorvane</title><p>never reports</p>";
const std::string late_page =
    "<!doctype html><title>Quorvane</title><script>setTimeout(function(){"
    "window.webkit.messageHandlers.quorvane.postMessage(JSON.stringify({cmd:'ui_ready',args:{}}));},5000);</script>";

TEST(WindowHost, AWindowThePageNeverShowsIsShownByTheWatchdog) {
    TempHome home;
    Xvfb x;
    HttpReceiver server({{"/silent.html", {200, silent_page}}});
    auto env = window_env(x, home);
    env.push_back("QUORVANE_DEV_URL=" + server.base() + "/silent.html");
    auto started = Clock::now();
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window); }, 10s));
    if (Clock::now() - started < 4s) {
        EXPECT_FALSE(window.viewable);
    }
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && window.viewable; }, 15s));
    EXPECT_GE(Clock::now() - started, 5s);
}

// Asks the window manager's way to close the main window, from inside the page, once it is on
// screen (a window that was never shown cannot be closed) and `ready` holds.
std::string close_soon_once(const std::string& ready) {
    return "var t=setInterval(function(){if(document.visibilityState!=='visible'||!(" + ready +
           "))return;clearInterval(t);"
           "setTimeout(function(){window.webkit.messageHandlers.quorvane.postMessage("
           "JSON.stringify({cmd:'plugin:window|close',args:{}}));},500);},100); 'asked'";
}
const std::string close_soon = close_soon_once("true");
// The application's page hears of the close only once it has drawn itself and listens: a request
// that comes before is not its to answer, and the window closes on the native side's limit.
const std::string close_once_drawn = close_soon_once("document.querySelector('[data-testid=app-root]')");

TEST(WindowHost, ClosingWithNoSessionRunningQuitsThroughThePage) {
    TempHome home;
    Xvfb x;
    auto env = window_env(x, home, close_once_drawn);
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-eval: \"asked\"", 30s));
    // The page decides: no session runs, so it saves the snapshots and destroys the window.
    EXPECT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|destroy", 15s));
    EXPECT_EQ(app.stop(), 0);
}

// What the page scripts below share: `post` sends a command, which the trace shows; `openShell`
// skips the first-start wizard of the fresh profile and presses the empty window's shell key while
// that window is there; `key` presses Ctrl (with Shift when asked) and a key in the focused
// terminal; `count` counts the elements a query finds.
const std::string page_helpers =
    "var post=function(c){window.webkit.messageHandlers.quorvane.postMessage(JSON.stringify({cmd:c,args:{}}));};"
    "var key=function(k,shift){(document.activeElement||document.body).dispatchEvent(new KeyboardEvent('keydown',{key:k,ctrlKey:true,shiftKey:shift,bubbles:true,cancelable:true}));};"
    "var count=function(q){return document.querySelectorAll(q).length;};"
    "var openShell=function(){var skip=document.querySelector('.ob-skip');if(skip)skip.click();"
    "if(!document.querySelector('[data-testid=welcome]'))return false;"
    "document.body.dispatchEvent(new KeyboardEvent('keydown',{key:'s',bubbles:true}));return true;};";

// Opens a shell from the empty window and reports, as commands the trace shows, when its session
// is attached and whenever a toast comes or goes; once the first toast is gone it shows the window
// again, as the tray's Open item does.
const std::string shell_and_toast_watch =
    "(function(){" + page_helpers +
    "var toast=false,shown=0;new MutationObserver(function(){var now=!!document.querySelector('.toast');"
    "if(now&&!toast){post('test:toast-shown');shown++;}if(!now&&toast){post('test:toast-gone');if(shown===1)post('plugin:window|show');}"
    "toast=now;}).observe(document.body,{childList:true,subtree:true});"
    "var t=setInterval(function(){var w=document.querySelector('.terminal-wrap[data-session-id]');"
    "if(w&&w.getAttribute('data-session-id')){clearInterval(t);post('test:shell-open');return;}openShell();"
    "},300);return 'watching';})()";

TEST(WindowHost, ClosingWhileAShellRunsHidesToTheTrayWithTheToastOnlyTheFirstTime) {
    TempHome home;
    Xvfb x;
    SessionBus bus;
    ASSERT_TRUE(bus.own_name(status_notifier_watcher));
    auto env = on_bus(window_env(x, home, shell_and_toast_watch), bus);
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:shell-open", 30s));
    WindowInfo window;
    auto viewable = [&] { return find_window(x.display(), "Quorvane", window) && window.viewable; };
    auto hidden = [&] { return find_window(x.display(), "Quorvane", window) && !window.viewable; };
    auto count = [&](const std::string& text) {
        auto all = app.lines();
        return std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(wait_until(viewable, 10s));

    ASSERT_TRUE(ask_window_to_close(x.display(), window.id));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|hide", 10s));
    EXPECT_TRUE(app.wait_for_line("quorvane-test-command: main test:toast-shown", 10s));
    EXPECT_TRUE(wait_until(hidden, 10s));

    // Shown again once the toast is gone, then closed again: hidden once more, with no toast.
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:toast-gone", 15s));
    ASSERT_TRUE(wait_until(viewable, 10s));
    ASSERT_TRUE(ask_window_to_close(x.display(), window.id));
    EXPECT_TRUE(wait_until([&] { return count("main plugin:window|hide") == 2; }, 10s));
    EXPECT_TRUE(wait_until(hidden, 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count("main test:toast-shown"), 1);
    EXPECT_EQ(count("main plugin:window|destroy"), 0);
    EXPECT_EQ(app.stop(), 0);
}

// From the empty window, with the keys sent to the focused terminal: a shell, split right, then a
// second tab, whose one pane has its session by step 3; `then` goes on from there.
std::string shell_split_and_second_tab(const std::string& then) {
    return "(function(){" + page_helpers +
           "var panes='.tab-layout:not([style*=none]) .terminal-wrap[data-session-id]:not([data-session-id=\"\"])';var step=0;"
           "var t=setInterval(function(){"
           "if(step===0&&openShell())return;"
           "if(step===0&&count(panes)===1){step=1;key('|',true);}"
           "else if(step===1&&count(panes)===2){step=2;key('T',true);}"
           "else if(step===2&&count('.toptabs .ttab')===2&&count(panes)===1){step=3;" +
           then + "}},300);return 'building';})()";
}

// Splits the second tab too; reports when every pane of it has its session.
const std::string two_split_tabs = shell_split_and_second_tab(
    "key('|',true);}"
    "else if(step===3&&count(panes)===2){step=4;clearInterval(t);setTimeout(function(){post('test:two-split-tabs');},500);");

TEST(WindowHost, TwoTabsWithSplitPanesAreDrawnInTheRealWindow) {
    TempHome home;
    Xvfb x;
    auto env = window_env(x, home, two_split_tabs);
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:two-split-tabs", 40s));
    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && window.viewable; }, 10s));
    EXPECT_TRUE(
        save_screenshot(x.display(), std::filesystem::path(build::artifacts_dir()) / "two-tabs-split-panes.png"));
    EXPECT_EQ(app.stop(), 0);
}

// Three shells in two tabs; every shell that connects updates the tray's menu.
const std::string three_shells_in_two_tabs = shell_split_and_second_tab("clearInterval(t);post('test:three-shells');");

TEST(WindowHost, SigtermWithThreeShellsInTwoTabsExitsCleanlyWithNoGtkCritical) {
    // The fault this guards against struck some runs only: a few rounds, each from a fresh start.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempHome home;
        Xvfb x;
        SessionBus bus;
        ASSERT_TRUE(bus.own_name(status_notifier_watcher));
        BackgroundProgram app({build::quorvane_test_host(), "--multi"},
                              on_bus(window_env(x, home, three_shells_in_two_tabs), bus));
        ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:three-shells", 40s));
        // The third shell's tray update comes after its session is attached.
        ASSERT_TRUE(wait_until(
            [&] {
                auto all = app.lines();
                return std::count_if(all.begin(), all.end(), [](const std::string& l) {
                           return l.find("main plugin:tray|set_menu") != std::string::npos;
                       }) >= 2;
            },
            10s));
        EXPECT_EQ(app.stop(), 0);
        for (const auto& line : app.lines()) EXPECT_EQ(line.find("CRITICAL"), std::string::npos) << line;
    }
}

// The names of the processes whose environment holds `entry`: a bus started for a program gets
// its environment, whatever parent it is given afterwards.
std::vector<std::string> processes_carrying(const std::string& entry) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream environ(dir.path() / "environ", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (text.find(std::string(1, '\0') + entry + '\0') == std::string::npos && !text.starts_with(entry + '\0')) continue;
        std::ifstream comm(dir.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST(WindowHost, WithoutASessionBusStartsNoBusNorTheAccessibilityBus) {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        GTEST_SKIP() << "this test runs where no session bus is known";
    }
    TempHome home;
    Xvfb x;
    const std::string mark = "QUORVANE_TEST_MARK=" + std::to_string(::getpid()) + "-no-bus";
    auto env = window_env(x, home);
    env.push_back(mark);
    BackgroundProgram app({build::quorvane(), "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|show", 30s));
    // The engine asks for the accessibility bus once its page has loaded and shown.
    std::this_thread::sleep_for(2s);
    auto buses = processes_carrying(mark);
    std::erase_if(buses, [](const std::string& name) { return !name.starts_with("dbus") && !name.starts_with("at-spi"); });
    EXPECT_TRUE(buses.empty()) << buses.front();
    EXPECT_EQ(app.stop(), 0);
}

TEST(WindowHost, WithNoTrayHostClosingWithNoShellQuits) {
    TempHome home;
    Xvfb x;
    SessionBus bus;
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, on_bus(window_env(x, home, close_once_drawn), bus));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-eval: \"asked\"", 30s));
    EXPECT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|destroy", 15s));
    EXPECT_EQ(app.stop(), 0);
}

// Opens a shell from the empty window and reports when its session is attached, and when the
// quit question comes up.
const std::string shell_and_quit_question_watch =
    "(function(){" + page_helpers +
    "var asked=false;new MutationObserver(function(){var now=!!document.querySelector('.confirm-overlay');"
    "if(now&&!asked)post('test:quit-asked');asked=now;}).observe(document.body,{childList:true,subtree:true});"
    "var t=setInterval(function(){var w=document.querySelector('.terminal-wrap[data-session-id]');"
    "if(w&&w.getAttribute('data-session-id')){clearInterval(t);post('test:shell-open');return;}openShell();"
    "},300);return 'watching';})()";

TEST(WindowHost, WithNoTrayHostClosingWhileAShellRunsAsksInsteadOfHiding) {
    TempHome home;
    Xvfb x;
    SessionBus bus;
    BackgroundProgram app({build::quorvane_test_host(), "--multi"},
                          on_bus(window_env(x, home, shell_and_quit_question_watch), bus));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:shell-open", 30s));
    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && window.viewable; }, 10s));
    ASSERT_TRUE(ask_window_to_close(x.display(), window.id));
    EXPECT_TRUE(app.wait_for_line("quorvane-test-command: main test:quit-asked", 10s));
    std::this_thread::sleep_for(500ms);
    for (const auto& line : app.lines()) {
        EXPECT_EQ(line.find("plugin:window|hide"), std::string::npos) << line;
        EXPECT_EQ(line.find("plugin:window|destroy"), std::string::npos) << line;
    }
    EXPECT_TRUE(find_window(x.display(), "Quorvane", window) && window.viewable);
    EXPECT_EQ(app.stop(), 0);
}

// From the empty window: a shell split into three panes, each listing forty numbers, a second tab,
// then back to the first with Ctrl+PageUp; once back it reports the boxes of the three terminals
// ("x,y,w,h;...").
const std::string three_panes_away_and_back =
    "(function(){" + page_helpers +
    "var panes='.tab-layout:not([style*=none]) .terminal-wrap[data-session-id]:not([data-session-id=\"\"])';var step=0;"
    // The output each session has received, so the tab is left only once every pane has its text.
    // The page installs its event entry point as it starts, so it is wrapped only once the panes
    // exist, before the listing is asked for: wrapped earlier, the page's own would replace it.
    "var seen={};var watch=function(){var deliver=window.__quorvaneEvents;window.__quorvaneEvents=function(b){b.forEach(function(m){"
    "if(m.event==='ssh-data'&&m.payload){var s=m.payload.sessionId;seen[s]=(seen[s]||'')+atob(m.payload.b64);}});deliver(b);};};"
    "var listed=function(){return Array.prototype.every.call(document.querySelectorAll(panes),function(w){"
    "return (seen[w.getAttribute('data-session-id')]||'').indexOf('\\n140\\r')>=0;});};"
    "var boxes=function(){return Array.prototype.map.call(document.querySelectorAll('.tab-layout:not([style*=none]) .terminal-host'),"
    "function(h){var r=h.getBoundingClientRect();return [r.left,r.top,r.width,r.height].map(Math.round).join(',');}).join(';');};"
    "var t=setInterval(function(){"
    "if(step===0&&openShell())return;"
    "if(step===0&&count(panes)===1){step=1;key('|',true);}"
    "else if(step===1&&count(panes)===2){step=2;key('|',true);}"
    "else if(step===2&&count(panes)===3){step=3;watch();"
    "document.querySelectorAll('.tab-layout:not([style*=none]) .xterm-helper-textarea').forEach(function(a){"
    "a.dispatchEvent(new InputEvent('input',{data:'seq 100 140\\r',inputType:'insertText',bubbles:true}));});"
    "step=35;}"
    "else if(step===35&&listed()){step=4;key('T',true);}"
    "else if(step===4&&count('.toptabs .ttab')===2&&count(panes)===1){step=5;setTimeout(function(){step=6;key('PageUp',false);},1000);}"
    "else if(step===6&&count(panes)===3){step=7;clearInterval(t);"
    "requestAnimationFrame(function(){requestAnimationFrame(function(){post('test:back '+boxes());});});}"
    "},300);return 'building';})()";

struct Box {
    int x, y, w, h;
};

std::vector<Box> boxes_of(const std::string& line) {
    std::vector<Box> boxes;
    std::istringstream in(line.substr(line.find("test:back ") + 10));
    std::string item;
    while (std::getline(in, item, ';')) {
        Box b{};
        if (std::sscanf(item.c_str(), "%d,%d,%d,%d", &b.x, &b.y, &b.w, &b.h) == 4) boxes.push_back(b);
    }
    return boxes;
}

// Pixels of the box that stand out from its most common colour: text, where a blank pane has
// next to none.
int drawn_pixels(const Screenshot& shot, const Box& box) {
    auto at = [&](int x, int y) { return &shot.rgb[(std::size_t(y) * std::size_t(shot.width) + std::size_t(x)) * 3]; };
    auto key = [](const std::uint8_t* p) { return (int(p[0]) << 16) | (int(p[1]) << 8) | int(p[2]); };
    int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    int x1 = std::min(box.x + box.w, shot.width), y1 = std::min(box.y + box.h, shot.height);
    std::map<int, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++counts[key(at(x, y))];
    if (counts.empty()) return 0;
    int ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int drawn = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = at(x, y);
            int diff = std::abs(p[0] - ((ground >> 16) & 0xff)) + std::abs(p[1] - ((ground >> 8) & 0xff)) + std::abs(p[2] - (ground & 0xff));
            if (diff > 90) ++drawn;
        }
    return drawn;
}

TEST(WindowHost, ThreePanesAllShowTheirTextAfterASecondTabAndBack) {
    TempHome home;
    Xvfb x;
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, window_env(x, home, three_panes_away_and_back));
    auto back = app.wait_for_line("quorvane-test-command: main test:back ", 60s);
    ASSERT_TRUE(back);
    WindowInfo window;
    ASSERT_TRUE(find_window(x.display(), "Quorvane", window));
    auto boxes = boxes_of(*back);
    ASSERT_EQ(boxes.size(), 3u) << *back;
    for (auto& box : boxes) {
        box.x += window.x;
        box.y += window.y;
    }
    // The page's frames reach the X server through the web process's compositor some time after
    // the page drew them, so the screen is read until it shows every pane's text.
    // Forty lines of numbers draw thousands of pixels; a prompt and cursor alone a few hundred.
    auto all_drawn = [&](const Screenshot& shot) {
        return std::ranges::all_of(boxes, [&](const Box& box) { return drawn_pixels(shot, box) > 2000; });
    };
    std::optional<Screenshot> shot;
    const auto guard = Clock::now() + 10s;
    do {
        if (shot) std::this_thread::sleep_for(100ms);
        shot = take_screenshot(x.display());
        ASSERT_TRUE(shot);
    } while (!all_drawn(*shot) && Clock::now() < guard);
    EXPECT_TRUE(save_png(*shot, std::filesystem::path(build::artifacts_dir()) / "three-panes-back.png"));
    for (const auto& box : boxes) {
        EXPECT_GT(drawn_pixels(*shot, box), 2000) << "a pane without its text at " << box.x << "," << box.y;
    }
    EXPECT_EQ(app.stop(), 0);
}

// The bytes a shell writes, as the page receives them from the window host: every byte value, a
// character whose UTF-8 arrives in two writes, and a burst of 4 MiB. Between two marker files
// that raw mode passes through unchanged, so nothing the line discipline adds is counted.
constexpr std::string_view bytes_begin = "<qv-bytes-begin>", bytes_end = "<qv-bytes-end>";
constexpr std::string_view split_character = "\xe4\xb8\xad";  // 中, written as two bytes then one

std::string every_byte_and_burst() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += char(b);
    for (unsigned n = 0; bytes.size() < 4u * 1024 * 1024; ++n) {
        bytes += "burst " + std::to_string(n) + " 中文 ✓ \033[3" + std::to_string(n % 8) + "mcolour\033[0m\r\n";
    }
    return bytes;
}

// FNV-1a, as the page computes it below.
std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

// Opens a shell, has it write the marked bytes, gathers the session's output as the page's event
// entry point is handed it and reports "test:bytes LENGTH HASH" of what lies between the markers.
std::string write_bytes_and_report(const std::string& command) {
    return "(function(){" + page_helpers +
           "var chunks=[],total=0;var watch=function(){var deliver=window.__quorvaneEvents;window.__quorvaneEvents=function(b){"
           "b.forEach(function(m){if(m.event==='ssh-data'&&m.payload){var c=Uint8Array.fromBase64(m.payload.b64);chunks.push(c);total+=c.length;}});"
           "deliver(b);};};"
           "var find=function(all,text,from){var t=new TextEncoder().encode(text);outer:for(var i=from;i+t.length<=all.length;i++){"
           "for(var j=0;j<t.length;j++){if(all[i+j]!==t[j])continue outer;}return i;}return -1;};"
           "var step=0;var t=setInterval(function(){"
           "if(step===0&&openShell())return;"
           "if(step===0&&count('.terminal-wrap[data-session-id]:not([data-session-id=\"\"])')===1){step=1;watch();"
           "document.querySelector('.xterm-helper-textarea').dispatchEvent(new InputEvent('input',{data:" +
           command +
           ",inputType:'insertText',bubbles:true}));return;}"
           "if(step!==1)return;var all=new Uint8Array(total),at=0;chunks.forEach(function(c){all.set(c,at);at+=c.length;});"
           "var begin=find(all,'" +
           std::string(bytes_begin) +
           "',0);if(begin<0)return;"
           "var end=find(all,'" +
           std::string(bytes_end) +
           "',begin);if(end<0)return;"
           "step=2;clearInterval(t);var h=2166136261;for(var i=begin;i<end+" +
           std::to_string(bytes_end.size()) +
           ";i++){"
           "h=Math.imul(h^all[i],16777619)>>>0;}"
           "post('test:bytes '+(end+" +
           std::to_string(bytes_end.size()) +
           "-begin)+' '+h);"
           "},300);return 'writing';})()";
}

TEST(WindowHost, ThePageGetsEveryByteASplitCharacterAndABurstAsTheShellWroteThem) {
    TempHome home;
    const auto folder = home.root() / "bytes";
    std::filesystem::create_directories(folder);
    const std::string data = every_byte_and_burst();
    auto write = [&](const char* name, std::string_view bytes) {
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return (folder / name).string();
    };
    const std::string begin = write("begin", bytes_begin), body = write("body", data), end = write("end", bytes_end);
    // Raw mode: the terminal's output processing would turn each "\n" into "\r\n".
    const std::string command = "'stty raw -echo; cat " + begin + " " + body +
                                "; printf \\'\\\\344\\\\270\\'; sleep 0.3; printf \\'\\\\255\\'; cat " + end +
                                "; stty sane\\r'";
    Xvfb x;
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, window_env(x, home, write_bytes_and_report(command)));
    auto report = app.wait_for_line("quorvane-test-command: main test:bytes ", 90s);
    ASSERT_TRUE(report);
    const std::string expected = std::string(bytes_begin) + data + std::string(split_character) + std::string(bytes_end);
    EXPECT_EQ(report->substr(report->find("test:bytes ") + 11),
              std::to_string(expected.size()) + " " + std::to_string(fnv1a(expected)));
    EXPECT_EQ(app.stop(), 0);
}

TEST(WindowHost, AClosePageThatDoesNotAnswerIsClosedAnyway) {
    TempHome home;
    Xvfb x;
    HttpReceiver server({{"/silent.html", {200, silent_page}}});
    auto env = window_env(x, home, close_soon);
    env.push_back("QUORVANE_DEV_URL=" + server.base() + "/silent.html");
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-eval: \"asked\"", 30s));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|close", 15s));
    auto asked = Clock::now();
    // Nothing answers the request, so the native side closes the window after its limit and the
    // application ends: waiting for a line that never comes returns when the program exits.
    EXPECT_FALSE(app.wait_for_line("never printed", 20s));
    EXPECT_GE(Clock::now() - asked, 5s);
    EXPECT_LT(Clock::now() - asked, 15s);
    EXPECT_EQ(app.stop(), 0);
}

TEST(WindowHost, APageThatNeverReportsIsReplacedByTheOfflinePageAndComesBack) {
    TempHome home;
    Xvfb x;
    HttpReceiver server({{"/silent.html", {200, silent_page}}});
    auto target = server.base() + "/silent.html?a=1&b=<2>";
    auto env = window_env(x, home);
    env.push_back("QUORVANE_DEV_URL=" + target);
    auto started = Clock::now();
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    auto offline = app.wait_for_line("quorvane-test-loaded: main file://", 30s);
    ASSERT_TRUE(offline);
    EXPECT_GE(Clock::now() - started, 12s);
    std::ifstream in(offline_page(home));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("/silent.html?a=1&amp;b=%3C2%3E</p>"), std::string::npos) << text.str();
    // The page's host answers, so the first probe, 3 seconds later, sends the window back.
    auto lines_before = app.lines().size();
    ASSERT_TRUE(wait_until(
        [&] {
            auto lines = app.lines();
            for (auto i = lines_before; i < lines.size(); ++i) {
                if (lines[i].find("quorvane-test-loaded: main " + server.base() + "/silent.html") != std::string::npos) return true;
            }
            return false;
        },
        15s));
}

TEST(WindowHost, APageThatReportsAtFiveSecondsIsLeftAlone) {
    TempHome home;
    Xvfb x;
    HttpReceiver server({{"/late.html", {200, late_page}}});
    auto env = window_env(x, home);
    env.push_back("QUORVANE_DEV_URL=" + server.base() + "/late.html");
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main ui_ready", 30s));
    std::this_thread::sleep_for(9s);  // past the 12-second check
    for (const auto& line : app.lines()) EXPECT_EQ(line.find("file://"), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(offline_page(home)));
}

}  // namespace
}  // namespace quorvane::test
