// The plain engine with a QApplication made before it serves: the least any
// engine built as ours is (one Qt Widgets process, libibus inside it on Qt's
// GLib dispatcher) can cost to start. Its engine lets every key pass.

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    ibus_init();
    IBusBus *bus = ibus_bus_new();
    if (!ibus_bus_is_connected(bus))
        return 1;
    // The platform ours picks, and no input method for its own windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    qputenv("QT_IM_MODULE", "none");
    QApplication application(argc, argv);
    g_signal_connect(bus, "disconnected", G_CALLBACK(+[](IBusBus *, gpointer) { QCoreApplication::quit(); }), nullptr);
    IBusFactory *factory = ibus_factory_new(ibus_bus_get_connection(bus));
    ibus_factory_add_engine(factory, "floor", IBUS_TYPE_ENGINE);
    if (ibus_bus_request_name(bus, QUILL_FLOOR_COMPONENT_NAME, 0) != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return 1;
    return application.exec();
}
