#include "platform/message_dialog.h"

#include <gtk/gtk.h>

#include <string>

#include "command/identity.h"

namespace quorvane::platform {
namespace {

// Lives from the call until the dialog is destroyed, whichever way that happens.
struct OpenMessage {
    MessageClosedReply reply;
};

GtkMessageType type_of(MessageKind kind) {
    switch (kind) {
        case MessageKind::info: return GTK_MESSAGE_INFO;
        case MessageKind::warning: return GTK_MESSAGE_WARNING;
        case MessageKind::error: return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_INFO;
}

void on_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Every ending passes here: a button, Escape, the window manager's close, or the parent's end.
void on_destroy(GtkWidget*, gpointer data) {
    auto* open = static_cast<OpenMessage*>(data);
    MessageClosedReply reply = std::move(open->reply);
    delete open;
    reply({});
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageDialog& dialog, MessageClosedReply reply) {
    // "%s": the text is the page's, never a format.
    GtkWidget* widget = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type_of(dialog.kind), GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    const std::string title = dialog.title.empty() ? std::string(command::product_name) : dialog.title;
    gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
    if (dialog.ok_label.empty()) {
        gtk_dialog_add_button(GTK_DIALOG(widget), "_OK", GTK_RESPONSE_OK);
    } else {
        // The label as given, not a mnemonic: an underscore in it stays an underscore.
        GtkWidget* ok = gtk_button_new_with_label(dialog.ok_label.c_str());
        gtk_widget_set_can_default(ok, TRUE);
        gtk_widget_show(ok);
        gtk_dialog_add_action_widget(GTK_DIALOG(widget), ok, GTK_RESPONSE_OK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    auto* open = new OpenMessage{std::move(reply)};
    g_signal_connect(widget, "response", G_CALLBACK(on_response), nullptr);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), open);
    // Not gtk_dialog_run: its loop would dispatch the page's next commands while this call is on the stack.
    gtk_widget_show(widget);
}

}  // namespace quorvane::platform
