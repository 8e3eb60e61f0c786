// The window host's desktop integration on a private X server: the global shortcut, the badge in
// the window icon, the clipboard, the tray and the file and message dialogs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/http_receiver.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/xvfb.h"
#include "util/json.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// A page of the test's own: it reports ready (so the load guard leaves it), then makes the calls
// of `script` through `call` and prints each answer as "result <name> <json>" on the console.
std::string page_running(const std::string& script) {
    // The script is placed inside an async function, so it can use await, and its calls run only
    // after ui_ready is answered. Requests and answers both travel as JSON text.
    return "<!doctype html><title>Quorvane</title><script>"
           "function call(cmd, args) { return window.webkit.messageHandlers.quorvane.postMessage("
           "JSON.stringify({cmd: cmd, args: args || {}})).then(function (t) { return JSON.parse(t); }); }"
           "function report(name, v) { console.log('result ' + name + ' ' + JSON.stringify(v)); }"
           "(async function () { await call('ui_ready');" +
           script + "})();</script>";
}

// Points the host at the private X server and at the page served by the test, and keeps the web
// view's cache inside the temporary home.
std::vector<std::string> window_env(const Xvfb& x, const TempHome& home, const HttpReceiver& server) {
    return {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "QUORVANE_TEST_TRACE=1",
            "WEBKIT_DISABLE_DMABUF_RENDERER=1", "XDG_CACHE_HOME=" + (home.root() / "cache").string(),
            "QUORVANE_DEV_URL=" + server.base() + "/page.html"};
}

// The answer the page printed for `name`.
Json result(BackgroundProgram& app, const std::string& name) {
    // The space after the name matters: without it, a wait for "tray" could also match the line
    // for "trayget".
    auto line = app.wait_for_line("result " + name + " ", 30s);
    if (!line) {
        // A function that returns a value cannot use ASSERT, so the failure is recorded and a null
        // answer is returned.
        ADD_FAILURE() << "no result " << name;
        return Json(nullptr);
    }
    auto at = line->find("result " + name + " ");
    // The 8 stands for the 7 characters of "result " and the space after the name. For "badge" the
    // JSON starts 5 + 8 = 13 characters after the match.
    return Json::parse(line->substr(at + name.size() + 8));
}

// The window has to be found in both cases, so one that does not exist yet is not taken for a
// hidden one. The 15 seconds leave room for the watchdog, which shows the window at 5 seconds.
bool wait_for_viewable(const Xvfb& x, bool viewable) {
    WindowInfo window;
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms)) {
        if (find_window(x.display(), "Quorvane", window) && window.viewable == viewable) return true;
    }
    return false;
}

void xdotool(const Xvfb& x, const std::string& action, const std::string& keys) {
    auto r = run_program({"/usr/bin/env", "DISPLAY=" + x.display(), "xdotool", action, keys}, "");
    // An ASSERT here leaves only this helper. The calling test goes on with the failure recorded.
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

TEST(DesktopHost, GlobalShortcutHidesTheFocusedWindowAndShowsItAgain) {
    TempHome home;
    Xvfb x;
    // The shortcut is given in lower case with spaces around it, and it has to be accepted all the
    // same.
    HttpReceiver server({{"/page.html", {200, page_running("report('hotkey', await call('set_global_hotkey', {accel: ' control+alt+t '}));")}}});
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, window_env(x, home, server));
    EXPECT_EQ(result(app, "hotkey"), (Json{{"ok", nullptr}}));
    // The page never shows the window: the watchdog shows and focuses it at 5 seconds.
    ASSERT_TRUE(wait_for_viewable(x, true));
    // Held down, the key repeats; only the first press counts, so the window ends up hidden.
    xdotool(x, "keydown", "ctrl+alt+t");
    // Long enough for the key repeat to set in. If repeats counted, the window would keep
    // switching between hidden and shown.
    std::this_thread::sleep_for(1500ms);
    xdotool(x, "keyup", "ctrl+alt+t");
    EXPECT_TRUE(wait_for_viewable(x, false));
    std::this_thread::sleep_for(500ms);
    // Looked at again after a pause, so that a repeat handled late cannot bring the window back
    // unnoticed.
    EXPECT_TRUE(wait_for_viewable(x, false));
    xdotool(x, "key", "ctrl+alt+t");
    EXPECT_TRUE(wait_for_viewable(x, true));
    EXPECT_EQ(app.stop(), 0);
}

// Global because an Xlib error handler is a plain function that gets no pointer to the caller's
// data.
bool grab_refused = false;
// Xlib's default handler ends the process on an error. This one notes BadAccess, the error for a
// key combination that another client has grabbed, and lets the test go on.
int note_refusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) grab_refused = true;
    return 0;
}

// Whether `other` can grab Control+Alt+<key> on the root window now; the grab is kept.
bool can_grab(Display* other, KeySym key) {
    // Cleared on each call, so a refusal from an earlier attempt does not count again.
    grab_refused = false;
    auto previous = XSetErrorHandler(note_refusal);
    XGrabKey(other, XKeysymToKeycode(other, key), ControlMask | Mod1Mask, DefaultRootWindow(other), True,
             GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues the request, and an error arrives later. XSync waits until the server
    // has handled it, so the refusal reaches note_refusal before the previous handler is put back.
    XSync(other, False);
    XSetErrorHandler(previous);
    return !grab_refused;
}

TEST(DesktopHost, AShortcutAnotherClientHoldsIsRefusedAndAClearedOneIsReleased) {
    TempHome home;
    Xvfb x;
    Display* other = XOpenDisplay(x.display().c_str());
    ASSERT_NE(other, nullptr);
    // Taken before the application starts, so the application is the one refused. The connection
    // stays open to the end of the test, because closing it would release the grab.
    ASSERT_TRUE(can_grab(other, XK_t));

    // The page asks for the taken shortcut, then for a free one, holds that for 3 seconds and
    // clears it with null. The test probes the key from its own connection during the pause and
    // again after the clearing.
    HttpReceiver server({{"/page.html", {200, page_running("report('taken', await call('set_global_hotkey', {accel: 'Control+Alt+T'}));"
                                                           "report('free', await call('set_global_hotkey', {accel: 'Control+Alt+Y'}));"
                                                           "await new Promise(function (r) { setTimeout(r, 3000); });"
                                                           "report('cleared', await call('set_global_hotkey', {accel: null}));")}}});
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, window_env(x, home, server));
    Json taken = result(app, "taken");
    ASSERT_TRUE(taken.contains("err")) << taken.dump();
    std::string text = taken["err"];
    // The message quotes the shortcut as the page wrote it. The text after the last colon is left
    // open.
    EXPECT_TRUE(text.starts_with("hotkey 'Control+Alt+T': HotKey already registered: ")) << text;
    EXPECT_EQ(result(app, "free"), (Json{{"ok", nullptr}}));
    EXPECT_FALSE(can_grab(other, XK_y));  // held by the application for the 3 seconds before it clears it
    EXPECT_EQ(result(app, "cleared"), (Json{{"ok", nullptr}}));
    // The same attempt that was refused above now succeeds, so clearing has really released the
    // key on the server.
    EXPECT_TRUE(can_grab(other, XK_y));
    EXPECT_EQ(app.stop(), 0);
    XCloseDisplay(other);
}

// The 32 x 32 image among the window's _NET_WM_ICON entries, as ARGB words.
std::vector<unsigned long> window_icon_32(const std::string& display_name) {
    std::vector<unsigned long> pixels;
    WindowInfo window;
    // An empty result means that there is no window or no icon of this size. The caller notices by
    // checking the size.
    if (!find_window(display_name, "Quorvane", window)) return pixels;
    Display* d = XOpenDisplay(display_name.c_str());
    Atom property = XInternAtom(d, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32 bit units, so this reads up to 4 MiB of icon data in one request.
    if (XGetWindowProperty(d, window.id, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // Xlib hands out 32 bit properties as an array of unsigned long, even where a long has 64
        // bits.
        auto* words = reinterpret_cast<unsigned long*>(data);
        // The property is a row of images, each with its width, its height and then width times
        // height pixels. The loop needs two words for a header before it reads one.
        for (unsigned long i = 0; i + 2 <= count;) {
            unsigned long w = words[i], h = words[i + 1];
            // The last condition keeps the copy inside the data when an entry claims more pixels
            // than the property holds.
            if (w == 32 && h == 32 && i + 2 + w * h <= count) {
                pixels.assign(words + i + 2, words + i + 2 + w * h);
                break;
            }
            // Skips the header and the pixels: a 16 x 16 image moves the index on by 2 + 256 = 258
            // words.
            i += 2 + w * h;
        }
        XFree(data);
    }
    XCloseDisplay(d);
    return pixels;
}

TEST(DesktopHost, BadgeClipboardAndTray) {
    TempHome home;
    Xvfb x;
    // A session bus of the test's own, watched for the dock's count.
    BackgroundProgram bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"});
    // The daemon prints its address once it has one. The monitor and the application are both
    // given it, so they meet on this bus and not on the user's.
    auto address = bus.wait_for_line("unix:", 10s);
    ASSERT_TRUE(address);
    BackgroundProgram monitor({"/usr/bin/dbus-monitor", "--address", *address,
                               "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    // The application starts only after this line. A signal sent before the monitor listens would
    // be missed.
    ASSERT_TRUE(monitor.wait_for_line("NameLost", 10s));  // printed once it monitors
    // Each call is awaited before the next, so the badge is set before the clipboard and the tray
    // are used. The copied text contains Korean letters to show that text beyond ASCII survives
    // the round trip.
    HttpReceiver server({{"/page.html", {200, page_running("await call('plugin:window|show');"
                                                           "report('badge', await call('set_taskbar_badge', {count: 3}));"
                                                           "report('write', await call('plugin:clipboard-manager|write_text', {text: 'copied 한글'}));"
                                                           "report('read', await call('plugin:clipboard-manager|read_text'));"
                                                           "report('tray', await call('plugin:tray|new', {id: 'main', tooltip: 'Quorvane', "
                                                           "menu: [{id: 'open', text: 'Open Quorvane'}]}));"
                                                           "report('trayget', await call('plugin:tray|get_by_id', {id: 'main'}));")}}});
    auto env = window_env(x, home, server);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + *address);
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, env);
    EXPECT_EQ(result(app, "badge"), (Json{{"ok", nullptr}}));
    EXPECT_EQ(result(app, "write"), (Json{{"ok", nullptr}}));
    EXPECT_EQ(result(app, "read"), (Json{{"ok", "copied 한글"}}));
    EXPECT_EQ(result(app, "tray"), (Json{{"ok", "main"}}));
    EXPECT_EQ(result(app, "trayget")["ok"]["menu"], Json::parse(R"([{"id":"open","text":"Open Quorvane"}])"));

    auto icon = window_icon_32(x.display());
    // 32 x 32 pixels make 1024 words.
    ASSERT_EQ(icon.size(), 1024u);
    // Pixel (24, 24) is word 24 * 32 + 24 = 792. The mask keeps the low 32 bits of the long: alpha
    // ff, red ff, green a5, blue 28.
    EXPECT_EQ(icon[24 * 32 + 24] & 0xffffffffUL, 0xffffa528UL);  // the orange dot, lower right
    // The opposite corner, word 264, must not have the dot's colour. Alpha is left out, so a
    // see-through orange would fail as well.
    EXPECT_NE(icon[8 * 32 + 8] & 0x00ffffffUL, 0xffa528UL);
    EXPECT_TRUE(monitor.wait_for_line("application://app.quorvane.desktop.desktop", 10s));
    // The count that the page set as its badge.
    EXPECT_TRUE(monitor.wait_for_line("int64 3", 10s));
    EXPECT_EQ(app.stop(), 0);
}

// Waits for the dialog titled `title` to show, gives it the focus and presses `key` in it.
void press_in_dialog(const Xvfb& x, const std::string& title, const std::string& key) {
    WindowInfo dialog;
    auto end = std::chrono::steady_clock::now() + 20s;
    // Waits for a window that is viewable, not just present, since X refuses the focus to one that
    // is not.
    while (!(find_window(x.display(), title, dialog) && dialog.viewable) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(dialog.viewable) << "no dialog " << title;
    // With --sync the focus has arrived before the key is sent, so the key does not go to another
    // window.
    auto r = run_program({"/usr/bin/env", "DISPLAY=" + x.display(), "xdotool", "windowfocus", "--sync",
                          std::to_string(dialog.id), "key", "--clearmodifiers", key},
                         "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

TEST(DesktopHost, AFileDialogAnswersWhenClosedAndTheWindowKeepsAnsweringMeanwhile) {
    TempHome home;
    Xvfb x;
    std::filesystem::path folder = home.root() / "picked";
    std::filesystem::create_directories(folder);
    // Inside the temporary home, so whatever the dialog does with the path stays there.
    std::string proposed = (folder / "out.txt").string();
    // The save call is started without await, so the page can ask for the application's name while
    // the dialog is open. Only then does it wait for the dialog's answer.
    HttpReceiver server({{"/page.html", {200, page_running("await call('plugin:window|show');"
                                                           "const saving = call('plugin:dialog|save', {options: {title: 'Save the test file', defaultPath: '" +
                                                           proposed + "'}});"
                                                                      "report('meanwhile', await call('plugin:app|name'));"
                                                                      "report('save', await saving);"
                                                                      "report('cancel', await call('plugin:dialog|open', {options: {directory: true, title: 'Pick a test folder'}}));")}}});
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, window_env(x, home, server));
    // Has to arrive before any key is pressed. If an open dialog blocked the window, this would
    // time out.
    EXPECT_EQ(result(app, "meanwhile"), (Json{{"ok", "Quorvane"}}));
    press_in_dialog(x, "Save the test file", "Return");
    // Return accepts the proposed folder and name unchanged, so the answer is the path that went
    // in.
    EXPECT_EQ(result(app, "save"), (Json{{"ok", proposed}}));
    press_in_dialog(x, "Pick a test folder", "Escape");
    // A cancelled dialog is a normal answer with null, not an error.
    EXPECT_EQ(result(app, "cancel"), (Json{{"ok", nullptr}}));
    EXPECT_EQ(app.stop(), 0);
}

// The window `dialog` is kept above, as the desktop reads it.
unsigned long transient_for(const Xvfb& x, unsigned long dialog) {
    // Reads the hint over a connection of its own, as a window manager would. The result is 0 when
    // the connection fails or the window has no such hint.
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return 0;
    Window parent = 0;
    if (!XGetTransientForHint(d, dialog, &parent)) parent = 0;
    XCloseDisplay(d);
    return parent;
}

WindowInfo viewable_window(const Xvfb& x, const std::string& title) {
    WindowInfo window;
    auto end = std::chrono::steady_clock::now() + 20s;
    // Ends when the window shows or after 20 seconds. The check below tells the two apart, and the
    // last state found is returned either way.
    while (!(find_window(x.display(), title, window) && window.viewable) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(window.viewable) << "no window " << title;
    return window;
}

TEST(DesktopHost, AMessageDialogIsModalToItsWindowAndAnswersOnlyOnceClosed) {
    TempHome home;
    Xvfb x;
    // The first message is left pending while another call runs. The second starts only after the
    // first is answered, so the two dialogs are never open together.
    HttpReceiver server({{"/page.html", {200, page_running("await call('plugin:window|show');"
                                                           "const first = call('plugin:dialog|message', {message: 'Backup written', title: 'Test notice'});"
                                                           "report('meanwhile', await call('plugin:app|name'));"
                                                           "report('first', await first);"
                                                           "report('second', await call('plugin:dialog|message', {message: 'Disk full', title: 'Test warning',"
                                                           " kind: 'warning', okButtonLabel: 'Got_it'}));")}}});
    BackgroundProgram app({build::quorvane_test_host(), "--multi"}, window_env(x, home, server));
    EXPECT_EQ(result(app, "meanwhile"), (Json{{"ok", "Quorvane"}}));
    const WindowInfo notice = viewable_window(x, "Test notice");
    WindowInfo main;
    ASSERT_TRUE(find_window(x.display(), "Quorvane", main));
    // The hint has to name the application's main window, which is what ties the dialog to it.
    EXPECT_EQ(transient_for(x, notice.id), main.id);
    // Still open: nothing answered yet.
    for (const auto& line : app.lines()) EXPECT_EQ(line.find("result first "), std::string::npos) << line;
    press_in_dialog(x, "Test notice", "Return");
    EXPECT_EQ(result(app, "first"), (Json{{"ok", nullptr}}));

    // Closed by the window manager's close instead of its button.
    const WindowInfo warning = viewable_window(x, "Test warning");
    ASSERT_TRUE(ask_window_to_close(x.display(), warning.id));
    // The same answer as for the button, so a page need not tell the two ways of closing apart.
    EXPECT_EQ(result(app, "second"), (Json{{"ok", nullptr}}));
    EXPECT_EQ(app.stop(), 0);
}

}  // namespace
}  // namespace quorvane::test
