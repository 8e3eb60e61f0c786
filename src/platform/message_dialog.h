#pragma once
#include "platform/desktop_shell.h"

typedef struct _GtkWindow GtkWindow;

namespace quorvane::platform {

// Shows `dialog` modal to `parent` (null: to no window) and returns at once, without a loop of its
// own. `reply` runs once on the main loop when the user has closed it, or when `parent` went and
// took the dialog with it. Main loop only.
void show_message_dialog(GtkWindow* parent, const MessageDialog& dialog, MessageClosedReply reply);

}  // namespace quorvane::platform
