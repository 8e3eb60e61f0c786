// The web engine's own floor, for the footprint bench to print beside the window's measures: a
// window holding a bare web view that loads an empty dark page, shown once the page has loaded,
// and kept until it is stopped. It paints as the window does: on the CPU where there is no GPU, and
// where no session bus runs, it starts none, nor the accessibility bus, as the window does not.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/desktop_services.h"
#include "platform/gpu_render_node.h"

namespace {

constexpr const char* empty_page = "<!doctype html><html><body style=\"background:#1e1e1e\"></body></html>";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
    if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    {
        quorvane::platform::NoSessionBusStandIn no_bus;
        GtkWidget* view = webkit_web_view_new();
        if (!quorvane::platform::has_gpu_render_node()) {
            webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                             WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        }
        gtk_container_add(GTK_CONTAINER(window), view);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
        // The view loads inside the hidden window, as the real window's does.
        gtk_widget_show(view);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), empty_page, nullptr);
    }
    gtk_main();
    return 0;
}
