// The load guard, the watchdog and the hotkey toggle against a recording stand-in for the windows.
#include "app/load_guard.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/commands.h"
#include "app/ready_windows.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "command/runtime.h"
#include "support/temp_home.h"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;

// One object stands in for the pages, the window control and the event sink, so whatever a guard,
// watchdog or shortcut does ends up in the same two lists. The lock covers the address and those
// lists, because guard tasks use them while the test's own thread reads. The visible and focused
// answers are read without it, so a test sets them before it starts anything.
class FakeWindows final : public platform::WindowPages, public WindowControl, public EventSink {
public:
    std::optional<std::string> current_address(std::string_view) override {
        std::lock_guard lock(mutex);
        return address;
    }
    // Records the address and reports success but leaves the current address as the test set it,
    // so a second navigation comes from the code under test and not from a changed answer here.
    bool navigate(std::string_view, const std::string& to) override {
        std::lock_guard lock(mutex);
        navigations.push_back(to);
        return true;
    }
    std::optional<bool> is_visible(std::string_view) override { return visible; }
    std::optional<bool> is_focused(std::string_view) override { return focused; }
    void request(std::string_view, std::string_view op) override {
        std::lock_guard lock(mutex);
        requests.emplace_back(op);
    }
    void emit(std::string_view, std::string_view, const Json&) override {}

    // Returns a copy made under the lock, so the caller can compare it without holding on to the
    // live list.
    std::vector<std::string> navigated() {
        std::lock_guard lock(mutex);
        return navigations;
    }
    std::vector<std::string> requested() {
        std::lock_guard lock(mutex);
        return requests;
    }

    std::mutex mutex;
    std::optional<std::string> address = std::string("about:blank");
    std::optional<bool> visible = false;
    std::optional<bool> focused = false;
    std::vector<std::string> navigations;
    std::vector<std::string> requests;
};

// Short times for tests that wait the guard out. Even probes that each use their whole 700 ms,
// with 100 ms between them, fit three times into the 3 s watch.
const LoadGuardTimes quick{.check_after = 200ms, .watch_for = 3s, .probe_every = 100ms, .probe_limit = 700ms};

// Calls the ready command directly under the given window label. The mark lasts the process, so
// the guard tests use a label each: a reused one would already count as started.
void mark_ready(command::AppContext& app, const std::string& label) {
    ASSERT_TRUE(ui_ready(command::Call{app, label}));
}

// A missing port comes from the scheme, 80 for http and 443 for https. The host is lower-cased and
// an IPv6 address keeps its brackets, so the port's colon stays distinct. Addresses without a web
// host give nullopt.
TEST(LoadGuard, TargetHostPort) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://example.com/x", "example.com:80"},
        {"https://example.com/x", "example.com:443"},
        {"http://Example.COM:8080/", "example.com:8080"},
        {"https://[::1]:9443/a", "[::1]:9443"},
        {"http://[::1]/", "[::1]:80"},
        {"file:///tmp/offline.html", std::nullopt},
        {"quorvane://app/index.html", std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& [address, expected] : cases) EXPECT_EQ(target_host_port(address), expected) << address;
}

TEST(LoadGuard, OfflinePageEscapesTheTargetAndHasAFileAddress) {
    test::TempDir dir;
    // The folder does not exist yet, so writing the page has to create it. Its space must come
    // back as %20 in the file address.
    auto folder = dir.path() / "with space";
    auto address = write_offline_page(folder, "http://h/?a=1&b=<2>\"'");
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(*address, "file://" + (folder / "offline.html").string().replace(folder.string().find(' '), 1, "%20"));
    std::ifstream in(folder / "offline.html");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<p class=\"note\" id=\"target\">http://h/?a=1&amp;b=&lt;2&gt;&quot;'</p>"),
              std::string::npos);
    // The placeholder must be gone from the whole page, not just from the paragraph checked above.
    EXPECT_EQ(text.str().find("__TARGET__"), std::string::npos);
    EXPECT_TRUE(text.str().starts_with("<!doctype html>"));
}

TEST(LoadGuard, APageThatReportsBeforeTheCheckIsLeftAlone) {
    test::TempHome home;
    FakeWindows windows;
    // Declared after the windows and so destroyed before them: tasks of the runtime hold on to the
    // windows.
    command::Runtime runtime;
    const CommandTable commands;
    command::AppContext app = run_setup_hook(runtime, windows, windows, commands);
    start_load_guard(app, windows, "sftp-early", quick);
    // The report follows the start at once, well inside the 200 ms before the check. The offline
    // page must then neither be shown nor written to disk.
    mark_ready(app, "sftp-early");
    runtime.wait_idle();
    EXPECT_TRUE(windows.navigated().empty());
    EXPECT_FALSE(std::filesystem::exists(local_data_dir() / "offline.html"));
}

TEST(LoadGuard, AReportingPageEndsTheGuardLongBeforeItsCheck) {
    test::TempHome home;
    FakeWindows windows;
    command::Runtime runtime;
    const CommandTable commands;
    command::AppContext app = run_setup_hook(runtime, windows, windows, commands);
    // A quit waits for running tasks; the guard of a page that has started must not be one for long.
    start_load_guard(app, windows, "sftp-started", {.check_after = 600s});
    mark_ready(app, "sftp-started");
    // The check is ten minutes away, so the runtime can only be idle within 30 s if the report
    // itself wakes the guard.
    EXPECT_TRUE(runtime.wait_idle_for(30s));
    EXPECT_TRUE(windows.navigated().empty());
}

TEST(LoadGuard, AnUnreadableAddressShowsThePageWithoutWatching) {
    test::TempHome home;
    FakeWindows windows;
    // The question succeeds but the answer is empty, so there is no host to probe. The guard shows
    // the offline page once and ends without a way back.
    windows.address = std::string("");
    command::Runtime runtime;
    const CommandTable commands;
    command::AppContext app = run_setup_hook(runtime, windows, windows, commands);
    start_load_guard(app, windows, "sftp-unreadable", quick);
    runtime.wait_idle();
    ASSERT_EQ(windows.navigated().size(), 1u);
    EXPECT_TRUE(windows.navigated()[0].ends_with("/offline.html"));
}

TEST(LoadGuard, AWindowSentToTheOfflinePageReturnsWhenItsHostAnswers) {
    test::TempHome home;
    boost::asio::io_context io;
    // Port 0 lets the system pick a free one. Nothing accepts or runs the io_context: a listening
    // socket is enough, since the kernel completes the connection by itself.
    boost::asio::ip::tcp::acceptor server(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::string target = "http://127.0.0.1:" + std::to_string(server.local_endpoint().port()) + "/page";
    FakeWindows windows;
    windows.address = target;
    command::Runtime runtime;
    const CommandTable commands;
    command::AppContext app = run_setup_hook(runtime, windows, windows, commands);
    start_load_guard(app, windows, "sftp-returns", quick);
    runtime.wait_idle();
    // The page never reports, so the check sends the window to the offline page, and the first
    // probe that connects sends it back to the full address, path included.
    EXPECT_EQ(windows.navigated(), (std::vector<std::string>{"file://" + (local_data_dir() / "offline.html").string(), target}));
}

TEST(LoadGuard, AHostThatNeverAnswersLeavesTheOfflinePageUntilTheDeadline) {
    test::TempHome home;
    FakeWindows windows;
    windows.address = std::string("http://127.0.0.1:1/");  // nothing listens on port 1
    command::Runtime runtime;
    const CommandTable commands;
    command::AppContext app = run_setup_hook(runtime, windows, windows, commands);
    start_load_guard(app, windows, "sftp-dead", quick);
    runtime.wait_idle();
    // The single navigation is the one to the offline page. Reaching this line also shows that the
    // watch ends at its deadline, as waiting for idle would otherwise not return.
    EXPECT_EQ(windows.navigated().size(), 1u);
}

TEST(Watchdog, ShowsAndFocusesAHiddenWindowAndLeavesAVisibleOne) {
    struct Case {
        const char* name;
        std::optional<bool> visible;
        bool page_reported;
        std::vector<std::string> expected;
    } cases[] = {
        {"hidden", false, false, {"show", "focus"}},
        {"visible", true, false, {}},
        {"visibility unknown", std::nullopt, false, {}},
        // A page may report and still never show its window. Last: the ready mark lasts the process.
        {"hidden, page reported", false, true, {"show", "focus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindows windows;
        windows.visible = c.visible;
        command::Runtime runtime;
        const CommandTable commands;
        command::AppContext app = run_setup_hook(runtime, windows, windows, commands);
        if (c.page_reported) mark_ready(app, "main");
        // The wait is 50 ms, after which only a definite "not visible" leads to show and then
        // focus; an unknown answer counts as visible.
        start_startup_watchdog(app, windows, windows, 50ms);
        runtime.wait_idle();
        EXPECT_EQ(windows.requested(), c.expected);
    }
}

// The window is hidden only when it is focused and not known to be hidden. Every other case brings
// it forward, in the order unminimize, show, focus. An unknown focus counts as not focused. The
// calls are made directly, so there is no runtime to wait for.
TEST(GlobalShortcut, TogglesTheMainWindow) {
    const struct {
        std::optional<bool> visible, focused;
        std::vector<std::string> expected;
    } cases[] = {
        {true, true, {"hide"}},
        {true, false, {"unminimize", "show", "focus"}},
        {false, true, {"unminimize", "show", "focus"}},
        {std::nullopt, true, {"hide"}},  // a failed visibility question counts as visible
        {true, std::nullopt, {"unminimize", "show", "focus"}},
    };
    for (const auto& c : cases) {
        FakeWindows windows;
        windows.visible = c.visible;
        windows.focused = c.focused;
        on_global_shortcut(windows, windows);
        EXPECT_EQ(windows.requested(), c.expected);
    }
}

}  // namespace
}  // namespace quorvane::app
