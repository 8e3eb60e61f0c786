#pragma once
// The web views' text caret rests a while after the user's last key or click, as GTK's own text
// fields do after gtk-cursor-blink-timeout. WebKit blinks the caret of a focused text field for as
// long as it has the focus, and each blink renders the page and keeps the view's frame clock
// running for a while: a terminal pane takes its keys through a hidden text field, so an idle
// window would keep a core busy for a caret nobody sees. A terminal's own text field is never
// seen at all: while the page says its focus is in one, the caret rests whatever the user does.
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkSettings GtkSettings;

namespace quorvane::platform {

class CaretBlinkRest {
public:
    explicit CaretBlinkRest(GtkSettings* settings);
    ~CaretBlinkRest();
    CaretBlinkRest(const CaretBlinkRest&) = delete;
    CaretBlinkRest& operator=(const CaretBlinkRest&) = delete;

    // Keys and clicks in `window` wake the caret.
    void watch(GtkWidget* window);
    // Whether the focused field's caret is out of sight (a terminal takes its keys through one).
    void set_hidden(bool hidden);

private:
    static int on_input(GtkWidget*, void* event, void* self);
    static int on_rest(void* self);
    void input();
    void apply();

    GtkSettings* settings_;
    int blink_time_ms_;  // the desktop's, restored at each input
    unsigned rest_after_s_;
    unsigned timer_ = 0;
    bool resting_ = false;  // no key or click for the desktop's blink timeout
    bool hidden_ = false;
    bool applied_rest_ = false;  // what the settings hold now
};

}  // namespace quorvane::platform
