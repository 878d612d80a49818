/* Another application on an accessibility bus: it sends COUNT events that the
 * object at PATH gained the focus, as fast as the bus takes them, and ends.
 * A process of its own, so that the benchmark that times keys meanwhile
 * shares no D-Bus thread with it.
 *
 *     focus_flood BUS-ADDRESS PATH COUNT */

#include <gio/gio.h>

#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 4 || !g_variant_is_object_path(argv[2]))
        return 2;
    GError *error = NULL;
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        argv[1], G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION, NULL,
        NULL, &error);
    if (!connection) {
        g_printerr("focus_flood: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    const long count = strtol(argv[3], NULL, 10);
    for (long i = 0; i < count; ++i) {
        GVariant *properties = g_variant_new_array(G_VARIANT_TYPE("{sv}"), NULL, 0);
        g_dbus_connection_emit_signal(connection, NULL, argv[2], "org.a11y.atspi.Event.Object", "StateChanged",
                                      g_variant_new("(siiv@a{sv})", "focused", 1, 0, g_variant_new_int32(0), properties),
                                      NULL);
    }
    g_dbus_connection_flush_sync(connection, NULL, NULL);
    g_object_unref(connection);
    return 0;
}
