/* An IBus engine process in plain C, without Qt, whose engine (libibus's
 * own) lets every key pass: the baseline of the key round-trip benchmark, and
 * the other input method the tests switch to. */

#include <ibus.h>

static void quit_when_disconnected(IBusBus *bus, gpointer data)
{
    (void)bus;
    (void)data;
    ibus_quit();
}

int main(void)
{
    ibus_init();
    IBusBus *bus = ibus_bus_new();
    if (!ibus_bus_is_connected(bus))
        return 1;
    g_signal_connect(bus, "disconnected", G_CALLBACK(quit_when_disconnected), NULL);
    IBusFactory *factory = ibus_factory_new(ibus_bus_get_connection(bus));
    ibus_factory_add_engine(factory, "plain", IBUS_TYPE_ENGINE);
    if (ibus_bus_request_name(bus, "org.quillvane.test.PlainEngine", 0) != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return 1;
    ibus_main();
    return 0;
}
