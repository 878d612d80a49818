// Typing into a real GTK 3 entry under Xvfb (TypingRounds): ours beside
// IBus's stock keyboard engine.

#include "bench/ime/TypingRounds.h"

// Qt's keywords are off, so GLib's signal names are safe.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

void BM_TypingIntoGtkEntry(benchmark::State &state)
{
    quill::bench::TypingRounds rounds(state);
    if (!rounds.ready())
        return;
    // GTK talks to the private daemon through its IBus module.
    qputenv("GTK_IM_MODULE", "ibus");
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("GTK could not open the display");
        return;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    Display *x = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window));
    rounds.runUntil([&] { return gtk_widget_get_mapped(window); });
    XSetInputFocus(x, GDK_WINDOW_XID(gtk_widget_get_window(window)), RevertToParent, CurrentTime);
    gtk_widget_grab_focus(entry);
    rounds.runUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); });

    for (auto _ : state) {
        rounds.type({x, [&] { return qint64(gtk_entry_get_text_length(GTK_ENTRY(entry))); },
                     [&] { gtk_entry_set_text(GTK_ENTRY(entry), ""); }});
    }
    gtk_widget_destroy(window);
}
BENCHMARK(BM_TypingIntoGtkEntry)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
