// GIO before any Qt header: Qt's `signals` keyword would clash with its declarations.
#include <gio/gio.h>
// The backend's type: whether the settings are dconf's.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <dconf.h>

#include "platform/keyboard/GnomeKeyboardOptionStore.h"

#include "platform/log/Loggers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quill {

namespace {

// "keyboardOptions status=<status> reason=<reason> ..."
void logStore(LogLevel level, const QString &status, const QString &reason, const LogFields &more = {})
{
    const LogFields fields{{QStringLiteral("status"), status}, {QStringLiteral("reason"), reason}};
    logs::keyboardOptions().log(level, QStringLiteral("keyboardOptions"), fields + more);
}

// `options` as GSettings and dconf take a list of texts (floating).
GVariant *optionsVariant(const QStringList &options)
{
    std::vector<QByteArray> utf8;
    std::vector<const gchar *> entries;
    utf8.reserve(options.size());
    for (const QString &option : options)
        entries.push_back(utf8.emplace_back(option.toUtf8()).constData());
    return g_variant_new_strv(entries.data(), gssize(entries.size()));
}

// The schema of `source`, or null when it is missing or its key is not a
// list of texts.
GSettingsSchema *lookUpSchema(GSettingsSchemaSource *source)
{
    GSettingsSchema *schema =
        source ? g_settings_schema_source_lookup(source, GnomeKeyboardOptionStore::kSchemaId, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    bool usable = false;
    if (g_settings_schema_has_key(schema, GnomeKeyboardOptionStore::kOptionsKey)) {
        GSettingsSchemaKey *key = g_settings_schema_get_key(schema, GnomeKeyboardOptionStore::kOptionsKey);
        usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING_ARRAY);
        g_settings_schema_key_unref(key);
    }
    if (!usable) {
        g_settings_schema_unref(schema);
        return nullptr;
    }
    return schema;
}

// Over dconf the writes go through dconf's own client: GSettings queues a
// write and tells nothing of the service's answer (a write the service
// refused or never got only shows as the value going back, as a change of
// any other writer would), while dconf's synchronous write returns the
// service's reply or its error. That call waits as long as D-Bus lets it
// (25 s), so the writes run in order on a thread of their own, and callers
// wait for an answer no longer than they ask. Until its answer the list
// reads as last written, as GSettings shows a write it has queued.
//
// Each change the service tells of carries the tag of the write that made
// it, and each saved write's answer gives its tag: so our own writes are told
// apart from another writer's. The client follows the key from that thread
// too, before any write of ours: a watch begun without waiting says only that
// something may have changed while it began, ours or not, and a change that
// lands before the watch is in place is found by reading the key once it is.
struct DconfWriter : std::enable_shared_from_this<DconfWriter> {
    // What the thread tells the main thread (its `context`), in a turn of
    // its own: an answer to a write, or a change before the watch was in
    // place.
    enum class Told { answered, changedBeforeWatch };

    DconfWriter(DConfClient *client, QByteArray key, std::function<void(Told)> told)
        : client(client), key(std::move(key)), context(g_main_context_ref_thread_default()), told(std::move(told))
    {
    }
    ~DconfWriter()
    {
        if (watched)
            dconf_client_unwatch_fast(client, key.constData());
        if (valueAtStart)
            g_variant_unref(valueAtStart);
        g_object_unref(client);
        g_main_context_unref(context);
    }

    DConfClient *const client;
    const QByteArray key;
    GMainContext *const context;
    const std::function<void(Told)> told;
    std::mutex mutex;
    std::condition_variable answeredCondition;
    std::deque<QStringList> queue;
    quint64 writes = 0;   // the writes made
    quint64 answered = 0; // the writes the service has answered
    bool lastSaved = true;
    bool running = false;
    // The tags of our saved writes whose change has not been heard of yet.
    std::vector<QByteArray> ownTags;

    // Starts following the key, as it reads now.
    void follow()
    {
        std::lock_guard lock(mutex);
        valueAtStart = dconf_client_read(client, key.constData());
        watchPending = true;
        start();
    }

    void write(const QStringList &options)
    {
        std::lock_guard lock(mutex);
        queue.push_back(options);
        ++writes;
        start();
    }

    // The list last written while the service has not answered every write.
    std::optional<QStringList> unansweredList()
    {
        std::lock_guard lock(mutex);
        if (answered == writes)
            return std::nullopt;
        return queue.empty() ? inFlight : queue.back();
    }

    bool allAnswered()
    {
        std::lock_guard lock(mutex);
        return answered == writes;
    }

    // Whether `tag` is one of our writes' (heard of once).
    bool takeOwnTag(const QByteArray &tag)
    {
        std::lock_guard lock(mutex);
        const auto found = std::find(ownTags.begin(), ownTags.end(), tag);
        if (found == ownTags.end())
            return false;
        ownTags.erase(found);
        return true;
    }

    OptionListSave await(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex);
        if (!answeredCondition.wait_for(lock, wait, [this] { return answered == writes; }))
            return OptionListSave::unanswered;
        return lastSaved ? OptionListSave::saved : OptionListSave::notSaved;
    }

private:
    // Under the lock.
    void start()
    {
        if (!std::exchange(running, true))
            std::thread(run, shared_from_this()).detach();
    }

    static void run(std::shared_ptr<DconfWriter> writer)
    {
        std::unique_lock lock(writer->mutex);
        if (std::exchange(writer->watchPending, false)) {
            lock.unlock();
            writer->watch();
            lock.lock();
        }
        while (!writer->queue.empty()) {
            const QStringList options = writer->queue.front();
            writer->queue.pop_front();
            writer->inFlight = options;
            lock.unlock();
            const std::optional<QByteArray> tag = writer->writeNow(options);
            lock.lock();
            ++writer->answered;
            writer->lastSaved = tag.has_value();
            if (tag)
                writer->ownTags.push_back(*tag);
            writer->answeredCondition.notify_all();
            writer->post(Told::answered);
        }
        writer->running = false;
    }

    // No write of ours has gone out yet: a value other than at the start is
    // another writer's.
    void watch()
    {
        dconf_client_watch_sync(client, key.constData());
        watched = true;
        GVariant *now = dconf_client_read(client, key.constData());
        const bool same = now && valueAtStart ? g_variant_equal(now, valueAtStart) : now == valueAtStart;
        if (now)
            g_variant_unref(now);
        if (!same)
            post(Told::changedBeforeWatch);
    }

    // The saved write's tag, or nullopt where the service did not save it.
    std::optional<QByteArray> writeNow(const QStringList &options)
    {
        GError *error = nullptr;
        gchar *tag = nullptr;
        if (!dconf_client_write_sync(client, key.constData(), optionsVariant(options), &tag, nullptr, &error)) {
            logStore(LogLevel::error, QStringLiteral("notSaved"), QStringLiteral("serviceError"),
                     {{QStringLiteral("error"), QString::fromUtf8(error->message)}});
            g_error_free(error);
            return std::nullopt;
        }
        QByteArray saved(tag ? tag : "");
        g_free(tag);
        return saved;
    }

    // Always in a turn of the main context, never on this thread.
    void post(Told what)
    {
        struct Posted {
            std::shared_ptr<DconfWriter> writer;
            Told what;
        };
        GSource *source = g_idle_source_new();
        g_source_set_callback(
            source,
            +[](gpointer data) {
                const Posted &posted = *static_cast<Posted *>(data);
                posted.writer->told(posted.what);
                return G_SOURCE_REMOVE;
            },
            new Posted{shared_from_this(), what}, +[](gpointer data) { delete static_cast<Posted *>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }

    // The list the service has been sent, for reads meanwhile.
    std::optional<QStringList> inFlight;
    // The key as it read when the following began (null: unset).
    GVariant *valueAtStart = nullptr;
    bool watchPending = false;
    bool watched = false;
};

// Which of the service's changes of our key are another writer's: those
// whose tag is none of our writes'. A change may come before the answer that
// gives our write's tag, so one not known as ours waits until every write
// has been answered. Main thread.
struct DconfChanges {
    explicit DconfChanges(const std::function<void()> &changed) : changed(changed) {}

    void heard(const QByteArray &tag)
    {
        if (!tag.isEmpty() && writer->takeOwnTag(tag))
            return;
        undecided.push_back(tag);
        decide();
    }

    void told(DconfWriter::Told what)
    {
        if (what == DconfWriter::Told::changedBeforeWatch)
            tell();
        else
            decide();
    }

    void decide()
    {
        std::erase_if(undecided, [this](const QByteArray &tag) { return !tag.isEmpty() && writer->takeOwnTag(tag); });
        if (undecided.empty() || !writer->allAnswered())
            return;
        undecided.clear();
        tell();
    }

    void tell() const
    {
        if (changed)
            changed();
    }

    const std::function<void()> &changed;
    std::shared_ptr<DconfWriter> writer;
    std::vector<QByteArray> undecided;
};

// Whether a change the service told of under `prefix` (its paths relative to
// it: a key, or a folder ending in '/') reaches `key`.
bool changeReaches(const gchar *prefix, const gchar *const *paths, const QByteArray &key)
{
    for (; paths && *paths; ++paths) {
        const QByteArray path = QByteArray(prefix) + QByteArray(*paths);
        if (path == key || (path.endsWith('/') && key.startsWith(path)))
            return true;
    }
    return false;
}

} // namespace

// The settings are opened at the first call, not when the store is made:
// the first GSettings of a process loads the settings backend, which a
// program's start need not wait for.
struct GnomeKeyboardOptionStore::Impl {
    // Without a source: the schemas installed on the system.
    Impl() : systemSchemas(true) {}
    // Owns `source`, which may be null (no schemas).
    explicit Impl(GSettingsSchemaSource *source) : source(source) {}
    ~Impl()
    {
        if (dconf)
            g_signal_handlers_disconnect_by_data(dconf->client, this);
        if (settings) {
            g_signal_handlers_disconnect_by_data(settings, this);
            g_object_unref(settings);
        }
        if (source)
            g_settings_schema_source_unref(source);
    }

    GSettings *opened()
    {
        if (triedToOpen)
            return settings;
        triedToOpen = true;
        GSettingsSchema *schema = lookUpSchema(systemSchemas ? g_settings_schema_source_get_default() : source);
        if (!schema) {
            logStore(LogLevel::notice, QStringLiteral("unsupported"), QStringLiteral("schemaMissing"),
                     {{QStringLiteral("schema"), QString::fromLatin1(kSchemaId)}});
            return nullptr;
        }
        settings = g_settings_new_full(schema, nullptr, nullptr);
        GSettingsBackend *backend = nullptr;
        g_object_get(settings, "backend", &backend, nullptr);
        // Other backends (memory, key file) have saved a write by the time
        // it returns.
        if (backend && g_str_equal(G_OBJECT_TYPE_NAME(backend), "DConfSettingsBackend"))
            followDconf(QByteArray(g_settings_schema_get_path(schema)) + QByteArray(kOptionsKey));
        else
            followGSettings();
        if (backend)
            g_object_unref(backend);
        g_settings_schema_unref(schema);
        return settings;
    }

    // The list as GSettings reads it.
    QStringList storedList() const
    {
        GVariant *value = g_settings_get_value(settings, kOptionsKey);
        QStringList stored;
        gsize count = 0;
        const gchar **entries = g_variant_get_strv(value, &count);
        for (gsize i = 0; i < count; ++i)
            stored.append(QString::fromUtf8(entries[i]));
        g_free(entries);
        g_variant_unref(value);
        return stored;
    }

    // GSettings' "changed" signal, our own writes left out.
    void followGSettings()
    {
        // GSettings tells of a change only for a key read since the handler
        // was connected.
        g_signal_connect(settings, "changed", G_CALLBACK(+[](GSettings *, const gchar *key, gpointer impl) {
                             static_cast<Impl *>(impl)->listChanged(key);
                         }), this);
        g_variant_unref(g_settings_get_value(settings, kOptionsKey));
    }

    void listChanged(const gchar *key)
    {
        if (g_str_equal(key, kOptionsKey) && !writing && changed)
            changed();
    }

    // Over dconf our writes go through a client of our own, whose change
    // signal names the write behind each change (GSettings' does not).
    void followDconf(QByteArray key)
    {
        dconfChanges = std::make_shared<DconfChanges>(changed);
        dconf = std::make_shared<DconfWriter>(dconf_client_new(), std::move(key),
                                              [changes = std::weak_ptr<DconfChanges>(dconfChanges)](DconfWriter::Told what) {
                                                  if (const auto alive = changes.lock())
                                                      alive->told(what);
                                              });
        dconfChanges->writer = dconf;
        g_signal_connect(dconf->client, "changed",
                         G_CALLBACK(+[](DConfClient *, const gchar *prefix, const gchar *const *paths, const gchar *tag,
                                        gpointer impl) {
                             Impl &self = *static_cast<Impl *>(impl);
                             if (changeReaches(prefix, paths, self.dconf->key))
                                 self.dconfChanges->heard(QByteArray(tag ? tag : ""));
                         }),
                         this);
        dconf->follow();
    }

    bool systemSchemas = false;
    GSettingsSchemaSource *source = nullptr;
    bool triedToOpen = false;
    GSettings *settings = nullptr;
    // Over dconf: its writer, and the changes it tells of.
    std::shared_ptr<DconfWriter> dconf;
    std::shared_ptr<DconfChanges> dconfChanges;
    // While our own write goes through GSettings, whose change that is.
    bool writing = false;
    std::function<void()> changed;
};

GnomeKeyboardOptionStore::GnomeKeyboardOptionStore() : m_impl(std::make_unique<Impl>()) {}

GnomeKeyboardOptionStore::GnomeKeyboardOptionStore(const QString &schemaFolder)
    : m_impl(std::make_unique<Impl>(g_settings_schema_source_new_from_directory(schemaFolder.toLocal8Bit().constData(),
                                                                                nullptr, FALSE, nullptr)))
{
}

GnomeKeyboardOptionStore::~GnomeKeyboardOptionStore() = default;

std::expected<QStringList, KeyboardOptionError> GnomeKeyboardOptionStore::options()
{
    GSettings *settings = m_impl->opened();
    if (!settings)
        return std::unexpected(KeyboardOptionError::unsupported);
    QStringList stored = m_impl->storedList();
    if (m_impl->dconf) {
        if (std::optional<QStringList> unanswered = m_impl->dconf->unansweredList())
            stored = std::move(*unanswered);
    }
    const std::expected<QStringList, KeyboardOptionError> checked = checkedKeyboardOptions(stored);
    if (!checked)
        logStore(LogLevel::error, QStringLiteral("unreadable"), QStringLiteral("notAnOptionList"),
                 {{QStringLiteral("count"), QString::number(stored.size())}});
    return checked;
}

std::expected<void, KeyboardOptionError> GnomeKeyboardOptionStore::setOptions(const QStringList &options)
{
    Impl &impl = *m_impl;
    GSettings *settings = impl.opened();
    if (!settings)
        return std::unexpected(KeyboardOptionError::unsupported);
    if (!g_settings_is_writable(settings, kOptionsKey)) {
        logStore(LogLevel::error, QStringLiteral("notWritten"), QStringLiteral("keyNotWritable"));
        return std::unexpected(KeyboardOptionError::notWritten);
    }
    if (impl.dconf) {
        impl.dconf->write(options);
        return {};
    }
    impl.writing = true;
    // Consumes the floating value.
    const bool written = g_settings_set_value(settings, kOptionsKey, optionsVariant(options));
    impl.writing = false;
    if (!written) {
        logStore(LogLevel::error, QStringLiteral("notWritten"), QStringLiteral("backendRefused"));
        return std::unexpected(KeyboardOptionError::notWritten);
    }
    return {};
}

OptionListSave GnomeKeyboardOptionStore::flush(std::chrono::milliseconds wait)
{
    return m_impl->dconf ? m_impl->dconf->await(wait) : OptionListSave::saved;
}

void GnomeKeyboardOptionStore::setChangeHandler(std::function<void()> changed)
{
    m_impl->changed = std::move(changed);
}

} // namespace quill
