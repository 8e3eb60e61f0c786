// The SFTP window of a saved server, opened by the page of the real GTK host on a private X server.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Resizes a window from outside, as a user dragging its edge would through a window manager, and
// waits for the server to have handled it.
void resize_window(const std::string& display, unsigned long window, int width, int height) {
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    XResizeWindow(d, window, unsigned(width), unsigned(height));
    XSync(d, False);
    XCloseDisplay(d);
}

// The smallest size the window tells a window manager it may take.
std::pair<long, long> minimum_size_hint(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return {0, 0};
    XSizeHints hints{};
    long supplied = 0;
    std::pair<long, long> size{0, 0};
    if (XGetWMNormalHints(d, window, &hints, &supplied) && (hints.flags & PMinSize)) size = {long(hints.min_width), long(hints.min_height)};
    XCloseDisplay(d);
    return size;
}

// Opens the SFTP window of "box 1" from the main page, then, a few seconds later, asks again;
// each answer is reported as a command the trace shows.
const std::string open_twice =
    "(function(){var h=window.webkit.messageHandlers.quorvane;"
    "var call=function(c,a){return h.postMessage(JSON.stringify({cmd:c,args:a||{}}));};"
    "call('open_sftp_window',{serverId:'box 1'}).then(function(r){call('test:first '+r);"
    "setTimeout(function(){call('open_sftp_window',{serverId:'box 1'}).then(function(r){call('test:second '+r);});},4000);});"
    "return 'opening';})()";

TEST(SftpWindow, OneWindowPerServerTitledByItsNameAndNoSmallerThanItsMinimum) {
    TempHome home;
    std::filesystem::create_directories(home.config_home() / "Quorvane");
    std::ofstream(home.config_home() / "Quorvane" / "servers.toml")
        << "version = 2\n[[servers]]\nid = 'box 1'\nname = 'build box'\nhost = '10.0.0.5'\n";
    Xvfb x;
    // Xvfb has no GPU: WebKit's DMA-BUF renderer would paint nothing there.
    BackgroundProgram app({build::quorvane_test_host(), "--multi"},
                          {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "QUORVANE_TEST_TRACE=1",
                           "WEBKIT_DISABLE_DMABUF_RENDERER=1", "XDG_CACHE_HOME=" + (home.root() / "cache").string(),
                           "QUORVANE_TEST_EVAL=" + open_twice});
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:first {\"ok\":null}", 30s));
    auto loaded = app.wait_for_line("quorvane-test-loaded: sftp-box 1 ", 30s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, "quorvane-test-loaded: sftp-box 1 quorvane://app/index.html?sftp=box%201");

    WindowInfo window;
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "build box — SFTP", window) && window.viewable; }, 10s));
    EXPECT_EQ(window.width, 980);
    EXPECT_EQ(window.height, 640);

    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:second {\"ok\":null}", 30s));
    std::this_thread::sleep_for(500ms);
    std::size_t built = 0;
    for (const auto& line : app.lines()) built += line.starts_with("quorvane-test-loaded: sftp-box 1 quorvane://app/index.html");
    EXPECT_EQ(built, 1u);
    WindowInfo still;
    ASSERT_TRUE(find_window(x.display(), "build box — SFTP", still));
    EXPECT_EQ(still.id, window.id);

    resize_window(x.display(), window.id, 300, 200);
    std::this_thread::sleep_for(1s);
    const auto [min_width, min_height] = minimum_size_hint(x.display(), window.id);
    EXPECT_EQ(min_width, 640);
    EXPECT_EQ(min_height, 400);
    ASSERT_TRUE(find_window(x.display(), "build box — SFTP", still));
    EXPECT_GE(still.width, 640);
    EXPECT_GE(still.height, 400);

    // Closing is the page's to finish once it has let its connection go, or the host's when the
    // page does not answer in time: either way the window goes and the main one stays.
    ASSERT_TRUE(ask_window_to_close(x.display(), window.id));
    EXPECT_TRUE(wait_until([&] { return !find_window(x.display(), "build box — SFTP", still); }, 15s));
    EXPECT_TRUE(find_window(x.display(), "Quorvane", still));
    EXPECT_EQ(app.stop(), 0);
}

}  // namespace
}  // namespace quorvane::test
