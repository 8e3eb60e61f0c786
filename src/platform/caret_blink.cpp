#include "platform/caret_blink.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace quorvane::platform {
namespace {

// WebKit blinks at half this period, so a period this long is a caret that holds still. The
// desktop's "no blinking" would not do: WebKit then repaints the caret on every frame.
constexpr int resting_blink_time_ms = G_MAXINT;

}  // namespace

CaretBlinkRest::CaretBlinkRest(GtkSettings* settings) : settings_(settings) {
    gboolean blink = TRUE;
    gint time_ms = 1200, timeout_s = 10;
    g_object_get(settings_, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &time_ms, "gtk-cursor-blink-timeout",
                 &timeout_s, nullptr);
    blink_time_ms_ = blink ? time_ms : resting_blink_time_ms;
    rest_after_s_ = timeout_s > 0 ? unsigned(timeout_s) : 10;
    g_object_set(settings_, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", blink_time_ms_, nullptr);
    timer_ = g_timeout_add_seconds(rest_after_s_, on_rest, this);
}

CaretBlinkRest::~CaretBlinkRest() {
    if (timer_) g_source_remove(timer_);
}

void CaretBlinkRest::watch(GtkWidget* window) {
    for (const char* signal : {"key-press-event", "button-press-event", "focus-in-event"}) {
        g_signal_connect(window, signal, G_CALLBACK(on_input), this);
    }
}

int CaretBlinkRest::on_input(GtkWidget*, void*, void* self) {
    static_cast<CaretBlinkRest*>(self)->input();
    return FALSE;  // the event goes on to the page
}

void CaretBlinkRest::set_hidden(bool hidden) {
    hidden_ = hidden;
    apply();
}

void CaretBlinkRest::input() {
    if (timer_) g_source_remove(timer_);
    timer_ = g_timeout_add_seconds(rest_after_s_, on_rest, this);
    resting_ = false;
    apply();
}

int CaretBlinkRest::on_rest(void* self) {
    auto* rest = static_cast<CaretBlinkRest*>(self);
    rest->timer_ = 0;
    rest->resting_ = true;
    rest->apply();
    return G_SOURCE_REMOVE;
}

// Each change of the setting reaches every web process, so only a change is written.
void CaretBlinkRest::apply() {
    const bool rest = resting_ || hidden_;
    if (rest == applied_rest_) return;
    applied_rest_ = rest;
    g_object_set(settings_, "gtk-cursor-blink-time", rest ? resting_blink_time_ms : blink_time_ms_, nullptr);
}

}  // namespace quorvane::platform
