// GNOME's part on an X11 desktop, for the desktop tests: applies the keyboard
// options of GNOME's settings ("xkb-options" of
// "org.gnome.desktop.input-sources") to the X server of DISPLAY at start and
// whenever they change, with the layout "us", as GNOME Shell does; a change
// that many milliseconds late when the first argument says so (a loaded
// machine). Prints "ready" once it listens and "applied <options>" after each
// change. Runs
// with whatever GSettings backend its environment names (the tests share a
// key file with the input method).

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void apply(GSettings *settings)
{
    gchar **options = g_settings_get_strv(settings, "xkb-options");
    // "-option" with an empty value first: the list replaces the server's.
    std::vector<std::string> arguments{"setxkbmap", "-layout", "us", "-option", ""};
    std::string joined;
    for (gchar **option = options; *option; ++option) {
        arguments.insert(arguments.end(), {"-option", *option});
        if (!joined.empty())
            joined += ',';
        joined += *option;
    }
    g_strfreev(options);
    std::vector<gchar *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gint status = 0;
    GError *error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      &error)
        || !g_spawn_check_wait_status(status, &error)) {
        std::fprintf(stderr, "gnome_keymap_stand_in: setxkbmap failed: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    std::printf("applied %s\n", joined.c_str());
    std::fflush(stdout);
}

gboolean applyLate(gpointer settings)
{
    apply(static_cast<GSettings *>(settings));
    return G_SOURCE_REMOVE;
}

// `delay`: milliseconds, in the pointer.
void changed(GSettings *settings, const gchar *, gpointer delay)
{
    if (GPOINTER_TO_UINT(delay) > 0)
        g_timeout_add(GPOINTER_TO_UINT(delay), applyLate, settings);
    else
        apply(settings);
}

} // namespace

int main(int argc, char *argv[])
{
    const guint delayMs = argc > 1 ? guint(std::strtoul(argv[1], nullptr, 10)) : 0;
    GSettings *settings = g_settings_new("org.gnome.desktop.input-sources");
    g_signal_connect(settings, "changed::xkb-options", G_CALLBACK(changed), GUINT_TO_POINTER(delayMs));
    apply(settings);
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
