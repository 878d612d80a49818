/* A real GTK application for the input method's desktop tests, built for
 * GTK 3 and for GTK 4 from this one file: one window with one field, an
 * entry ("entry") or a multi-line text view ("textview"), as the first
 * argument says (GTK 3: under a menu bar, above a button the focus can move
 * to). It says "ready <X window id>" on standard output once its
 * window is shown, then takes commands on standard input, one a line, and
 * answers each:
 *   get                 "text <hex of the UTF-8 text>" and the selection as
 *                       "<start> <end>" in characters
 *   set HEX             sets the text (UTF-8, in hex), the cursor at its end
 *   select START END    selects characters START to END
 *   menu                "menu 1" while a menu of the window's menu bar is
 *                       open (GTK 3, whose windows have one), else "menu 0"
 *   focused             "focused field", "focused button" or "focused none"
 *   point               "point <x> <y>": a point of the field past its text,
 *                       on the screen, for a click (GTK 3)
 *   clipboard HEX       puts the text (UTF-8, in hex) on the clipboard, for
 *                       Shift+Insert to paste
 *   quit
 */
#include <gtk/gtk.h>
#if GTK_MAJOR_VERSION >= 4
#include <gdk/x11/gdkx.h>
#else
#include <gdk/gdkx.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

GtkWidget *field;
GtkWidget *topWindow;
#if GTK_MAJOR_VERSION < 4
GtkWidget *menuBar; // GTK 3 only: the menu bar above the field
GtkWidget *button;  // and the button below it
#endif
gboolean multiline;
GMainLoop *loop;

void answer(const char *line)
{
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

char *field_text(int *start, int *end)
{
    if (multiline) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer, &a, &b);
        char *text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
        if (!gtk_text_buffer_get_selection_bounds(buffer, &a, &b))
            gtk_text_buffer_get_iter_at_mark(buffer, &a, gtk_text_buffer_get_insert(buffer)), b = a;
        *start = gtk_text_iter_get_offset(&a);
        *end = gtk_text_iter_get_offset(&b);
        return text;
    }
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(field), start, end))
        *start = *end = gtk_editable_get_position(GTK_EDITABLE(field));
    return gtk_editable_get_chars(GTK_EDITABLE(field), 0, -1);
}

void set_text(const char *text)
{
    if (multiline) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
        gtk_text_buffer_set_text(buffer, text, -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
    } else {
#if GTK_MAJOR_VERSION >= 4
        gtk_editable_set_text(GTK_EDITABLE(field), text);
#else
        gtk_entry_set_text(GTK_ENTRY(field), text);
#endif
        gtk_editable_set_position(GTK_EDITABLE(field), -1);
    }
}

void select_range(int start, int end)
{
    if (multiline) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_offset(buffer, &a, start);
        gtk_text_buffer_get_iter_at_offset(buffer, &b, end);
        gtk_text_buffer_select_range(buffer, &b, &a);
    } else {
        gtk_editable_select_region(GTK_EDITABLE(field), start, end);
    }
}

char *from_hex(const char *hex)
{
    size_t length = strlen(hex) / 2;
    char *text = static_cast<char *>(g_malloc(length + 1));
    for (size_t i = 0; i < length; ++i) {
        unsigned value = 0;
        sscanf(hex + 2 * i, "%2x", &value);
        text[i] = static_cast<char>(value);
    }
    text[length] = 0;
    return text;
}

gboolean on_input(GIOChannel *channel, GIOCondition, gpointer)
{
    gchar *line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    g_strchomp(line);
    if (g_str_has_prefix(line, "get")) {
        int start = 0, end = 0;
        char *text = field_text(&start, &end);
        GString *reply = g_string_new("text ");
        for (const char *c = text; *c; ++c)
            g_string_append_printf(reply, "%02x", static_cast<unsigned char>(*c));
        g_string_append_printf(reply, " %d %d", start, end);
        answer(reply->str);
        g_string_free(reply, TRUE);
        g_free(text);
    } else if (g_str_has_prefix(line, "set")) {
        char *text = from_hex(line[3] ? line + 4 : "");
        set_text(text);
        g_free(text);
        answer("ok");
    } else if (g_str_has_prefix(line, "select ")) {
        int start = 0, end = 0;
        sscanf(line + 7, "%d %d", &start, &end);
        select_range(start, end);
        answer("ok");
    } else if (g_str_has_prefix(line, "menu")) {
#if GTK_MAJOR_VERSION >= 4
        answer("menu 0");
#else
        answer(gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menuBar)) ? "menu 1" : "menu 0");
#endif
    } else if (g_str_has_prefix(line, "focused")) {
        GtkWidget *focused = gtk_window_get_focus(GTK_WINDOW(topWindow));
#if GTK_MAJOR_VERSION < 4
        if (focused && focused == button)
            answer("focused button");
        else
#endif
            answer(focused && focused == field ? "focused field" : "focused none");
    } else if (g_str_has_prefix(line, "point")) {
#if GTK_MAJOR_VERSION >= 4
        answer("unknown");
#else
        GtkAllocation area;
        gtk_widget_get_allocation(field, &area);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(field), &x, &y);
        // A widget without a GdkWindow of its own counts from its parent's.
        if (!gtk_widget_get_has_window(field))
            x += area.x, y += area.y;
        char reply[64];
        snprintf(reply, sizeof reply, "point %d %d", x + area.width - 8,
                 y + (multiline ? area.height - 8 : area.height / 2));
        answer(reply);
#endif
    } else if (g_str_has_prefix(line, "clipboard ")) {
        char *text = from_hex(line + 10);
#if GTK_MAJOR_VERSION >= 4
        gdk_clipboard_set_text(gtk_widget_get_clipboard(field), text);
#else
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
#endif
        g_free(text);
        answer("ok");
    } else if (g_str_has_prefix(line, "busy ")) {
        // Answered first; then the main thread does nothing else for that
        // many milliseconds, as a busy application: keys wait.
        answer("ok");
        g_idle_add(
            [](gpointer milliseconds) -> gboolean {
                g_usleep(GPOINTER_TO_UINT(milliseconds) * 1000);
                return G_SOURCE_REMOVE;
            },
            GUINT_TO_POINTER(guint(atoi(line + 5))));
    } else if (g_str_has_prefix(line, "quit")) {
        g_main_loop_quit(loop);
    } else {
        answer("unknown");
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

gboolean announce(gpointer window)
{
#if GTK_MAJOR_VERSION >= 4
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    unsigned long id = surface ? gdk_x11_surface_get_xid(surface) : 0;
#else
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    unsigned long id = gdkWindow ? gdk_x11_window_get_xid(gdkWindow) : 0;
#endif
    char line[64];
    snprintf(line, sizeof line, "ready %lu", id);
    answer(line);
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char *argv[])
{
    multiline = argc > 1 && strcmp(argv[1], "textview") == 0;
#if GTK_MAJOR_VERSION >= 4
    gtk_init();
    GtkWidget *window = gtk_window_new();
#else
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
#endif
    topWindow = window;
    gtk_window_set_title(GTK_WINDOW(window), "quill gtk field");
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 160);
    field = multiline ? gtk_text_view_new() : gtk_entry_new();
#if GTK_MAJOR_VERSION >= 4
    gtk_window_set_child(GTK_WINDOW(window), field);
    gtk_window_present(GTK_WINDOW(window));
#else
    // A menu bar above the field, as most GTK 3 applications have: a
    // mnemonic (Alt+F) or F10 opens it.
    menuBar = gtk_menu_bar_new();
    GtkWidget *file = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_mnemonic("_New"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), file);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), field, TRUE, TRUE, 0);
    button = gtk_button_new_with_label("Next");
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
#endif
    gtk_widget_grab_focus(field);
    loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, nullptr);
    g_timeout_add(300, announce, window);
    g_main_loop_run(loop);
    return 0;
}
