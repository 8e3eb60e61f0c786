// A later launch hands its folder to the running window, on a private X server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Once the first handed-over folder has its tab, the page hides its window (as closing to the tray
// does); it reports when the second folder's tab is there too. It hides only after the start-up
// watchdog's one check (5 s after set-up, which runs as the page starts loading), as that check shows
// a window the page has hidden again.
const std::string hide_after_first_tab =
    "(function(){"
    "var post=function(c){window.webkit.messageHandlers.quorvane.postMessage(JSON.stringify({cmd:c,args:{}}));};"
    "var step=0;var t=setInterval(function(){var n=document.querySelectorAll('.toptabs .ttab').length;"
    "if(step===0&&n===1&&performance.now()>5500){step=1;post('plugin:window|hide');post('test:hidden');}"
    "else if(step===1&&n===2){step=2;clearInterval(t);post('test:second-tab');}"
    "},200);return 'watching';})()";

TEST(SecondLaunch, HandsOverSayingSoAndLeavesAHiddenWindowHidden) {
    TempHome home;
    Xvfb x;
    // Xvfb has no GPU: WebKit's DMA-BUF renderer would paint nothing there.
    const std::vector<std::string> env = {
        "DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "QUORVANE_TEST_TRACE=1",
        "WEBKIT_DISABLE_DMABUF_RENDERER=1", "XDG_CACHE_HOME=" + (home.root() / "cache").string(),
        "QUORVANE_TEST_EVAL=" + hide_after_first_tab};
    BackgroundProgram app({build::quorvane_test_host()}, env);
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main plugin:window|set_focus", 30s));
    WindowInfo window;
    auto viewable = [&] { return find_window(x.display(), "Quorvane", window) && window.viewable; };
    ASSERT_TRUE(wait_until(viewable, 10s));

    auto launch = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + x.display(), build::quorvane()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = run_program(argv, "");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quorvane: handed over to the running instance (--multi starts another)\n");
    };
    {
        SCOPED_TRACE("a --serve launch hands over too");
        launch({"--serve", "--cwd", "/tmp"});
    }
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:hidden", 20s));
    ASSERT_TRUE(wait_until([&] { return find_window(x.display(), "Quorvane", window) && !window.viewable; }, 10s));

    launch({"--cwd", "/tmp"});
    ASSERT_TRUE(app.wait_for_line("quorvane-test-command: main test:second-tab", 20s));
    // The window requests of the handover ran before the page opened the tab; give the X server
    // time to map a window that was wrongly shown.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(find_window(x.display(), "Quorvane", window));
    EXPECT_FALSE(window.viewable);
    EXPECT_EQ(app.stop(), 0);
}

}  // namespace
}  // namespace quorvane::test
