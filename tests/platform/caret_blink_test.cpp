// The web views' caret rests after the desktop's blink timeout and wakes at the next key, on a
// real GTK settings object of a private X server.
#include "platform/caret_blink.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>

#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// The length of a blink cycle in milliseconds. These tests take G_MAXINT as the sign of a resting
// caret.
int blink_time_ms() {
    gint ms = 0;
    g_object_get(gtk_settings_get_default(), "gtk-cursor-blink-time", &ms, nullptr);
    return ms;
}

bool blinks() {
    // g_object_get writes a gboolean, which is as wide as an int, so a C++ bool would be too small
    // to receive it.
    gboolean on = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-cursor-blink", &on, nullptr);
    return on;
}

// Runs the main loop until `done` holds or the hang guard passes.
template <class F>
bool spin_until(F done, std::chrono::seconds guard = 10s) {
    // Timers on the main context fire only while it is iterated, so the wait has to drive the loop
    // itself. The iteration does not block, which lets the guard time be checked even when no
    // event comes.
    for (auto end = std::chrono::steady_clock::now() + guard; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(10'000);
    }
    // One last look, for a condition that came true during the final round.
    return done();
}

// The tests share one X server and one settings object, because GTK is initialised once per
// process. DISPLAY must be set before gtk_init_check, which connects to the server.
class CaretBlinkRestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        x_ = new quorvane::test::Xvfb;
        setenv("DISPLAY", x_->display().c_str(), 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    static void TearDownTestSuite() { delete x_; }
    // The settings object outlives each test and the code under test changes it, so every test
    // starts from the same values. The blink time is in milliseconds and the timeout in seconds:
    // the caret rests after one second.
    void SetUp() override {
        g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", 1200,
                     "gtk-cursor-blink-timeout", 1, nullptr);
    }
    static quorvane::test::Xvfb* x_;
};
quorvane::test::Xvfb* CaretBlinkRestTest::x_ = nullptr;

TEST_F(CaretBlinkRestTest, RestsAfterTheTimeoutAndWakesAtAKey) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    quorvane::platform::CaretBlinkRest rest(gtk_settings_get_default());
    rest.watch(window);
    EXPECT_EQ(blink_time_ms(), 1200);
    // Nothing is typed here, so the timeout has to run from the start of the watch.
    ASSERT_TRUE(spin_until([] { return blink_time_ms() == G_MAXINT; })) << "the caret never rested";

    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));  // freed with the event
    gboolean handled = FALSE;
    // The signal is emitted on the window directly, so the window needs neither to be shown nor to
    // have the focus.
    g_signal_emit_by_name(window, "key-press-event", key, &handled);
    gdk_event_free(key);
    EXPECT_EQ(blink_time_ms(), 1200) << "a key must wake the caret with the desktop's own blink time";
    EXPECT_TRUE(spin_until([] { return blink_time_ms() == G_MAXINT; })) << "the caret must rest again";
    gtk_widget_destroy(window);
}

// Hiding overrides the key handling: the blink time stays at G_MAXINT whatever is typed. Once
// shown, the caret follows the timeout again.
TEST_F(CaretBlinkRestTest, AnUnseenCaretRestsThroughKeysAndBlinksAgainWhenSeen) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    quorvane::platform::CaretBlinkRest rest(gtk_settings_get_default());
    rest.watch(window);
    rest.set_hidden(true);
    EXPECT_EQ(blink_time_ms(), G_MAXINT) << "a caret nobody sees must rest at once";

    gboolean handled = FALSE;
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));  // freed with the event
    g_signal_emit_by_name(window, "key-press-event", key, &handled);
    EXPECT_EQ(blink_time_ms(), G_MAXINT) << "typing into a terminal must not wake a caret nobody sees";

    rest.set_hidden(false);
    // Checked straight after the change, while the one second timeout has not yet passed.
    EXPECT_EQ(blink_time_ms(), 1200) << "a field the user sees blinks after a recent key";
    EXPECT_TRUE(spin_until([] { return blink_time_ms() == G_MAXINT; })) << "and rests after the timeout";
    // The timeout has run out by now, so hiding and showing must leave the caret at rest and not
    // start a new blinking period.
    rest.set_hidden(true);
    rest.set_hidden(false);
    EXPECT_EQ(blink_time_ms(), G_MAXINT) << "showing the caret again must not undo the rest";
    gdk_event_free(key);
    gtk_widget_destroy(window);
}

// WebKit redraws a caret that does not blink on every frame; a very slow blink looks the same.
TEST_F(CaretBlinkRestTest, ADesktopWithoutBlinkingGetsAStillCaret) {
    // Switched off before the object is built, since its constructor is what turns blinking back
    // on with the longest possible blink time. No window has to be watched for that.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    quorvane::platform::CaretBlinkRest rest(gtk_settings_get_default());
    EXPECT_TRUE(blinks());
    EXPECT_EQ(blink_time_ms(), G_MAXINT);
}

}  // namespace
