// IBus and GLib come before any Qt header: Qt's `signals` keyword would
// clash with GIO's declarations.
#include <ibus.h>

#include "platform/inputsources/ibus/LibIbusDaemonControl.h"

#include "platform/inputsources/IbusAddressFile.h"
#include "platform/inputsources/ibus/IbusConnector.h"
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

// Answers queries about engines over D-Bus, reads the system registry cache through libibus, and
// hands cache writing and restarts to the `ibus` program. Each D-Bus query first makes sure that
// libibus can be opened, looks up the daemon's address, connects, makes one call and lets the
// connection go with the coroutine. Opened libraries are kept in a process-wide table behind a
// mutex, failures included. Reading the system cache uses the library's functions directly and
// needs no daemon.
constexpr char kIbusInterface[] = "org.freedesktop.IBus";

// Lets a unique_ptr release a GObject through its reference count instead of delete.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The few libibus calls we make, from the library opened at the first query
// (never closed): the settings application's start needs none of them.
struct LibIbus {
    // decltype takes just the function's type from the header; the address is not evaluated, so no
    // link-time dependency on libibus arises.
    decltype(&ibus_registry_new) registryNew;
    decltype(&ibus_registry_load_cache) loadCache;
    decltype(&ibus_registry_load_cache_file) loadCacheFile;
    decltype(&ibus_registry_check_modification) checkModification;
    decltype(&ibus_registry_get_observed_paths) observedPaths;
};

// Casts the symbol to the type of the pointer it is stored in, so name and field must belong
// together: the compiler cannot notice a mismatch.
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
    // The empty entry is put in before the library is opened. If anything fails it stays empty,
    // and later queries get null from the lookup above without another attempt or log line.
    std::optional<LibIbus> &entry = opened[library];
    // RTLD_NOW makes an unresolvable dependency fail here instead of at some later call;
    // RTLD_LOCAL keeps the library's symbols out of the lookup for other libraries.
    void *handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    decltype(&ibus_init) init = nullptr;
    LibIbus calls{};
    // The chain stops at the first failure, so the dlerror() below describes exactly that one.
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
QCoro::Task<IbusDaemonAnswer<IbusConnection>> connectToDaemon(std::optional<QString> library,
                                                              std::chrono::milliseconds bound)
{
    // The D-Bus query itself calls nothing in libibus; opening it is a condition here, and without
    // it the answer is notRunning even if a daemon is up.
    const std::optional<QString> address =
        openLibIbus(library) ? IbusAddressFile::clientAddress(QProcessEnvironment::systemEnvironment()) : std::nullopt;
    if (!address)
        co_return std::unexpected(IbusDaemonFailure::notRunning);
    co_return co_await IbusConnector::connect(*address, bound);
}

} // namespace

// `processes` is kept by reference and must outlive this object.
LibIbusDaemonControl::LibIbusDaemonControl(ProcessRunner &processes, Options options)
    : m_processes(processes), m_options(std::move(options))
{
}

// An empty list means that the daemon answered but knows none of the names; a failure to ask comes
// back as the error instead. Connecting and calling have a bound each, so with the default of 2000
// ms a query may take about four seconds.
QCoro::Task<IbusDaemonAnswer<QStringList>> LibIbusDaemonControl::listedEngines(QStringList names)
{
    const std::chrono::milliseconds bound = m_options.callTimeout;
    IbusDaemonAnswer<IbusConnection> connection = co_await connectToDaemon(m_options.library, bound);
    if (!connection)
        co_return std::unexpected(connection.error());
    // The names' bytes stay where they are while `asked` points at them.
    std::vector<QByteArray> encoded;
    encoded.reserve(names.size());
    std::vector<const gchar *> asked;
    for (const QString &name : names)
        asked.push_back(encoded.emplace_back(name.toUtf8()).constData());
    // The "^as" format reads the array up to a null pointer and copies the strings into the
    // variant.
    asked.push_back(nullptr);
    // Built after the connection stands: the variant is floating and call() consumes it, so an
    // earlier return leaves nothing to free.
    GVariant *parameters = g_variant_new("(^as)", asked.data());
    const IbusDaemonAnswer<IbusVariant> engines = co_await IbusConnector::call(
        connection->get(), kIbusInterface, "GetEnginesByNames", parameters, G_VARIANT_TYPE("(av)"), bound);
    if (!engines)
        co_return std::unexpected(engines.error());
    QStringList listed;
    const IbusVariant list(g_variant_get_child_value(engines->get(), 0));
    const gsize count = g_variant_n_children(list.get());
    for (gsize i = 0; i < count; ++i) {
        const IbusVariant engine(g_variant_get_child_value(list.get(), i));
        // Elements that are no engine description are skipped, as are engines that were not asked
        // for. Asked for "a" and "b", a reply describing "b" and "c" gives just "b". The order is
        // the daemon's, not that of `names`.
        if (const std::optional<QString> name = IbusConnector::engineName(engine.get()); name && names.contains(*name))
            listed.append(*name);
    }
    co_return listed;
}

// None covers every way of not knowing: no library, no daemon, a timeout, a refused reading, or a
// value that is no engine description.
QCoro::Task<std::optional<QString>> LibIbusDaemonControl::globalEngine()
{
    const std::chrono::milliseconds bound = m_options.callTimeout;
    IbusDaemonAnswer<IbusConnection> connection = co_await connectToDaemon(m_options.library, bound);
    if (!connection)
        co_return std::nullopt;
    const IbusDaemonAnswer<IbusVariant> engine = co_await IbusConnector::property(connection->get(), "GlobalEngine", bound);
    if (!engine)
        co_return std::nullopt;
    co_return IbusConnector::engineName(engine->get());
}

QCoro::Task<bool> LibIbusDaemonControl::setGlobalEngine(QString engine)
{
    const std::chrono::milliseconds bound = m_options.callTimeout;
    IbusDaemonAnswer<IbusConnection> connection = co_await connectToDaemon(m_options.library, bound);
    if (!connection)
        co_return false;
    const QByteArray name = engine.toUtf8();
    GVariant *parameters = g_variant_new("(s)", name.constData());
    // No reply type is demanded, as the content is not looked at: any reply that is not an error
    // counts as success.
    const IbusDaemonAnswer<IbusVariant> set =
        co_await IbusConnector::call(connection->get(), kIbusInterface, "SetGlobalEngine", parameters, nullptr, bound);
    // False after a timeout does not prove that the engine is unchanged: giving up stops the
    // waiting but does not take back a request already sent.
    co_return set.has_value();
}

// Goes through the `ibus` program alone, so neither libibus nor a connection is needed here. The
// component path reaches that process through its environment.
QFuture<ProcessResult> LibIbusDaemonControl::writeUserCache(std::optional<QString> componentPath)
{
    return m_processes.run({m_options.ibusProgram, {QStringLiteral("write-cache")},
                            {{QStringLiteral("IBUS_COMPONENT_PATH"), std::move(componentPath)}}, std::chrono::seconds(30)});
}

QFuture<ProcessResult> LibIbusDaemonControl::restart()
{
    return m_processes.run({m_options.ibusProgram, {QStringLiteral("restart")}, {}, std::chrono::seconds(30)});
}

// Runs synchronously and reads files, not the daemon. None means that the library or a current
// cache is lacking, which differs from an empty list: a valid cache that observes no folders.
std::optional<QStringList> LibIbusDaemonControl::systemCacheFolders()
{
    const LibIbus *ibus = openLibIbus(m_options.library);
    if (!ibus)
        return std::nullopt;
    std::unique_ptr<IBusRegistry, ObjectUnref> registry(ibus->registryNew());
    // A new registry starts with a floating reference; sinking it makes it ours, the one that the
    // unique_ptr releases.
    g_object_ref_sink(registry.get());
    // FALSE asks libibus for the system's cache rather than the user's.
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
    // Frees the list's cells alone: the observed paths belong to the registry, and their names
    // have been copied into `folders` by now.
    g_list_free(paths);
    return folders;
}

} // namespace quill
