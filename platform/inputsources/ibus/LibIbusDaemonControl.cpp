// IBus and GLib come before any Qt header: Qt's `signals` keyword would
// clash with GIO's declarations.
#include <ibus.h>

#include "platform/inputsources/ibus/LibIbusDaemonControl.h"

#include "platform/inputsources/IbusAddressFile.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QFile>
#include <QHash>
#include <QProcessEnvironment>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <vector>

namespace quill {

namespace {

constexpr char kIbusService[] = "org.freedesktop.IBus";
constexpr char kIbusPath[] = "/org/freedesktop/IBus";
constexpr char kIbusInterface[] = "org.freedesktop.IBus";

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The few libibus calls we make, from the library opened at the first query
// (never closed): the settings application's start needs none of them.
struct LibIbus {
    decltype(&ibus_registry_new) registryNew;
    decltype(&ibus_registry_load_cache) loadCache;
    decltype(&ibus_registry_load_cache_file) loadCacheFile;
    decltype(&ibus_registry_check_modification) checkModification;
    decltype(&ibus_registry_get_observed_paths) observedPaths;
};

template<typename Function>
bool resolve(void *handle, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// Opens `library` once per process; none, logged once, when it cannot be
// opened or lacks a call.
const LibIbus *openLibIbus(const std::optional<QString> &chosen)
{
    const QString library = chosen.value_or(QStringLiteral(QUILL_IBUS_LIBRARY));
    static std::mutex mutex;
    static QHash<QString, std::optional<LibIbus>> opened;
    const std::lock_guard lock(mutex);
    if (const auto known = opened.constFind(library); known != opened.cend())
        return known->has_value() ? &**known : nullptr;
    std::optional<LibIbus> &entry = opened[library];
    void *handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    decltype(&ibus_init) init = nullptr;
    LibIbus calls{};
    if (handle && resolve(handle, "ibus_init", init) && resolve(handle, "ibus_registry_new", calls.registryNew)
        && resolve(handle, "ibus_registry_load_cache", calls.loadCache)
        && resolve(handle, "ibus_registry_load_cache_file", calls.loadCacheFile)
        && resolve(handle, "ibus_registry_check_modification", calls.checkModification)
        && resolve(handle, "ibus_registry_get_observed_paths", calls.observedPaths)) {
        // Registers libibus's types, which reading a registry cache needs.
        init();
        entry = calls;
        return &*entry;
    }
    const char *reason = dlerror();
    logs::inputSources().error(QStringLiteral("ibusLibraryNotLoaded"),
                               {{QStringLiteral("library"), library},
                                {QStringLiteral("reason"), reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown")}});
    return nullptr;
}

// A connection of our own for each query: after a restart the daemon has a
// new address, and a connection that outlives it answers nothing.
Connection connectToDaemon(const std::optional<QString> &library)
{
    const std::optional<QString> address =
        openLibIbus(library) ? IbusAddressFile::clientAddress(QProcessEnvironment::systemEnvironment()) : std::nullopt;
    if (!address)
        return nullptr;
    GError *error = nullptr;
    Connection connection(g_dbus_connection_new_for_address_sync(
        address->toUtf8().constData(), GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (error) {
        logs::inputSources().info(QStringLiteral("ibusNotAnswering"), {{QStringLiteral("reason"), QString::fromUtf8(error->message)}});
        g_error_free(error);
    }
    return connection;
}

Variant call(GDBusConnection *connection, const char *interface, const char *method, GVariant *parameters,
             const GVariantType *replyType, std::chrono::milliseconds timeout)
{
    GError *error = nullptr;
    Variant reply(g_dbus_connection_call_sync(connection, kIbusService, kIbusPath, interface, method, parameters, replyType,
                                              G_DBUS_CALL_FLAGS_NONE, int(timeout.count()), nullptr, &error));
    if (error) {
        logs::inputSources().info(QStringLiteral("ibusCallFailed"),
                                  {{QStringLiteral("method"), QString::fromLatin1(method)}, {QStringLiteral("reason"), QString::fromUtf8(error->message)}});
        g_error_free(error);
    }
    return reply;
}

Variant property(GDBusConnection *connection, const char *name, std::chrono::milliseconds timeout)
{
    Variant reply = call(connection, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kIbusInterface, name),
                         G_VARIANT_TYPE("(v)"), timeout);
    if (!reply)
        return nullptr;
    GVariant *boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    return Variant(boxed);
}

// An engine description travels as a serialized IBusEngineDesc: a tuple of
// its type name, its attachments, then its name and further fields.
std::optional<QString> engineName(GVariant *serialized)
{
    Variant description(g_variant_is_of_type(serialized, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(serialized)
                                                                                   : g_variant_ref(serialized));
    if (!g_variant_is_of_type(description.get(), G_VARIANT_TYPE_TUPLE) || g_variant_n_children(description.get()) < 3)
        return std::nullopt;
    Variant type(g_variant_get_child_value(description.get(), 0));
    Variant name(g_variant_get_child_value(description.get(), 2));
    if (!g_variant_is_of_type(type.get(), G_VARIANT_TYPE_STRING) || !g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)
        || g_strcmp0(g_variant_get_string(type.get(), nullptr), "IBusEngineDesc") != 0)
        return std::nullopt;
    return QString::fromUtf8(g_variant_get_string(name.get(), nullptr));
}

} // namespace

LibIbusDaemonControl::LibIbusDaemonControl(ProcessRunner &processes, Options options)
    : m_processes(processes), m_options(std::move(options))
{
}

std::optional<QStringList> LibIbusDaemonControl::listedEngines(const QStringList &names)
{
    const Connection connection = connectToDaemon(m_options.library);
    if (!connection)
        return std::nullopt;
    // The names' bytes stay where they are while `asked` points at them.
    std::vector<QByteArray> encoded;
    encoded.reserve(names.size());
    std::vector<const gchar *> asked;
    for (const QString &name : names)
        asked.push_back(encoded.emplace_back(name.toUtf8()).constData());
    asked.push_back(nullptr);
    const Variant engines = call(connection.get(), kIbusInterface, "GetEnginesByNames", g_variant_new("(^as)", asked.data()),
                                 G_VARIANT_TYPE("(av)"), m_options.callTimeout);
    if (!engines)
        return std::nullopt;
    QStringList listed;
    const Variant list(g_variant_get_child_value(engines.get(), 0));
    const gsize count = g_variant_n_children(list.get());
    for (gsize i = 0; i < count; ++i) {
        Variant engine(g_variant_get_child_value(list.get(), i));
        if (const std::optional<QString> name = engineName(engine.get()); name && names.contains(*name))
            listed.append(*name);
    }
    return listed;
}

std::optional<QString> LibIbusDaemonControl::globalEngine()
{
    const Connection connection = connectToDaemon(m_options.library);
    if (!connection)
        return std::nullopt;
    const Variant engine = property(connection.get(), "GlobalEngine", m_options.callTimeout);
    return engine ? engineName(engine.get()) : std::nullopt;
}

bool LibIbusDaemonControl::setGlobalEngine(const QString &engine)
{
    const Connection connection = connectToDaemon(m_options.library);
    if (!connection)
        return false;
    const QByteArray name = engine.toUtf8();
    return call(connection.get(), kIbusInterface, "SetGlobalEngine", g_variant_new("(s)", name.constData()), nullptr,
                m_options.callTimeout)
        != nullptr;
}

QFuture<ProcessResult> LibIbusDaemonControl::writeUserCache(std::optional<QString> componentPath)
{
    return m_processes.run({m_options.ibusProgram, {QStringLiteral("write-cache")},
                            {{QStringLiteral("IBUS_COMPONENT_PATH"), std::move(componentPath)}}, std::chrono::seconds(30)});
}

QFuture<ProcessResult> LibIbusDaemonControl::restart()
{
    return m_processes.run({m_options.ibusProgram, {QStringLiteral("restart")}, {}, std::chrono::seconds(30)});
}

std::optional<QStringList> LibIbusDaemonControl::systemCacheFolders()
{
    const LibIbus *ibus = openLibIbus(m_options.library);
    if (!ibus)
        return std::nullopt;
    std::unique_ptr<IBusRegistry, ObjectUnref> registry(ibus->registryNew());
    g_object_ref_sink(registry.get());
    const bool loaded = m_options.systemCacheFile
                            ? ibus->loadCacheFile(registry.get(), QFile::encodeName(*m_options.systemCacheFile).constData())
                            : ibus->loadCache(registry.get(), FALSE);
    // The daemon passes over a missing or outdated system cache.
    if (!loaded || ibus->checkModification(registry.get()))
        return std::nullopt;
    // The registry observes the component folders it read (a cache does not
    // record which are folders; they all are).
    QStringList folders;
    GList *paths = ibus->observedPaths(registry.get());
    for (GList *item = paths; item; item = item->next)
        folders.append(QFile::decodeName(static_cast<IBusObservedPath *>(item->data)->path));
    g_list_free(paths);
    return folders;
}

} // namespace quill
