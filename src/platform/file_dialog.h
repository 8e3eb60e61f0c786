#pragma once
#include "platform/desktop_shell.h"

typedef struct _GtkWindow GtkWindow;

namespace quorvane::platform {

// Shows `dialog` modal to `parent` (null: to no window) and returns at once: the desktop portal's
// dialog where the session has one, GTK's own otherwise. `reply` runs once on the main loop when
// the user has chosen or cancelled. Main loop only.
void show_file_dialog(GtkWindow* parent, const FileDialog& dialog, FileChoiceReply reply);

}  // namespace quorvane::platform
