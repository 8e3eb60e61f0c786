// The real GTK window with the real page, on a private X server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/background_program.h"
#include "support/http_receiver.h"
#include "support/temp_home.h"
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

std::filesystem::path offline_page(const TempHome& home) { return home.data_home() / "app.quorvane.desktop" / "offline.html"; }

bool wait_until(const std::function<bool()>& done, std::chrono::seconds hang_guard) {
    for (auto end = Clock::now() + hang_guard; Clock::now() < end; std::this_thread::sleep_for(100ms)) {
        if (done()) return true;
    }
    return done();
}

TEST(WindowHost, OpensTheMainWindowWhichThePageShowsOncePainted) {
    TempHome home;
    Xvfb x;
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, window_env(x, home));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main ui_ready", 30s));
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|show", 10s));

    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && window.viewable; }, 10s));
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 780);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(save_screenshot(x.display(), std::filesystem::path(QUORVANE_ARTIFACTS_DIR) / "main-window.png"));
    EXPECT_EQ(app.stop(), 0);
}

TEST(WindowHost, LocalStorageSurvivesARestart) {
    TempHome home;
    Xvfb x;
    {
        auto env = window_env(x, home);
        env.push_back("QUORVANE_TEST_EVAL=localStorage.setItem('quorvane.test', 'kept'); 'written'");
        BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
        ASSERT_TRUE(app.wait_for_line("quorvane-test-eval: \"written\"", 30s));
        EXPECT_EQ(app.stop(), 0);
    }
    auto env = window_env(x, home);
    env.push_back("QUORVANE_TEST_EVAL=location.href + ' ' + localStorage.getItem('quorvane.test')");
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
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
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window); }, 10s));
    if (Clock::now() - started < 4s) {
        EXPECT_FALSE(window.viewable);
    }
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && window.viewable; }, 15s));
    EXPECT_GE(Clock::now() - started, 5s);
}

// Asks the window manager's way to close the main window, from inside the page, once it is on
// screen (a window that was never shown cannot be closed).
const std::string close_soon =
    "var t=setInterval(function(){if(document.visibilityState!=='visible')return;clearInterval(t);"
    "setTimeout(function(){window.webkit.messageHandlers.quorvane.postMessage("
    "JSON.stringify({cmd:'plugin:window|close',args:{}}));},500);},100); 'asked'";

TEST(WindowHost, ClosingWithNoSessionRunningQuitsThroughThePage) {
    TempHome home;
    Xvfb x;
    auto env = window_env(x, home);
    env.push_back("QUORVANE_TEST_EVAL=" + close_soon);
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-eval: \"asked\"", 30s));
    // The page decides: no session runs, so it saves the snapshots and destroys the window.
    EXPECT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|destroy", 15s));
    EXPECT_EQ(app.stop(), 0);
}

TEST(WindowHost, AClosePageThatDoesNotAnswerIsClosedAnyway) {
    TempHome home;
    Xvfb x;
    HttpReceiver server({{"/silent.html", {200, silent_page}}});
    auto env = window_env(x, home);
    env.push_back("QUORVANE_DEV_URL=" + server.base() + "/silent.html");
    env.push_back("QUORVANE_TEST_EVAL=" + close_soon);
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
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
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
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
    BackgroundProgram app({QUORVANE_BINARY, "--multi"}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main ui_ready", 30s));
    std::this_thread::sleep_for(9s);  // past the 12-second check
    for (const auto& line : app.lines()) EXPECT_EQ(line.find("file://"), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(offline_page(home)));
}

}  // namespace
}  // namespace quorvane::test
