// GIO before any Qt header: Qt's `signals` keyword would clash with its declarations.
#include <gio/gio.h>
// The backend's type: whether the settings are dconf's.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <dconf.h>

#include "platform/keyboard/GnomeKeyboardOptionStore.h"

#include "platform/log/Loggers.h"

#include <condition_variable>
#include <deque>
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
struct DconfWriter : std::enable_shared_from_this<DconfWriter> {
    DconfWriter(DConfClient *client, QByteArray key) : client(client), key(std::move(key)) {}
    ~DconfWriter() { g_object_unref(client); }

    DConfClient *const client;
    const QByteArray key;
    std::mutex mutex;
    std::condition_variable answeredCondition;
    std::deque<QStringList> queue;
    quint64 writes = 0;   // the writes made
    quint64 answered = 0; // the writes the service has answered
    bool lastSaved = true;
    bool running = false;

    void write(const QStringList &options)
    {
        std::lock_guard lock(mutex);
        queue.push_back(options);
        ++writes;
        if (!std::exchange(running, true))
            std::thread(run, shared_from_this()).detach();
    }

    // The list last written while the service has not answered every write.
    std::optional<QStringList> unansweredList()
    {
        std::lock_guard lock(mutex);
        if (answered == writes)
            return std::nullopt;
        return queue.empty() ? inFlight : queue.back();
    }

    OptionListSave await(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex);
        if (!answeredCondition.wait_for(lock, wait, [this] { return answered == writes; }))
            return OptionListSave::unanswered;
        return lastSaved ? OptionListSave::saved : OptionListSave::notSaved;
    }

    static void run(std::shared_ptr<DconfWriter> writer)
    {
        std::unique_lock lock(writer->mutex);
        while (!writer->queue.empty()) {
            const QStringList options = writer->queue.front();
            writer->queue.pop_front();
            writer->inFlight = options;
            lock.unlock();
            const bool saved = writer->writeNow(options);
            lock.lock();
            ++writer->answered;
            writer->lastSaved = saved;
            writer->answeredCondition.notify_all();
        }
        writer->running = false;
    }

private:
    bool writeNow(const QStringList &options)
    {
        GError *error = nullptr;
        const bool saved =
            dconf_client_write_sync(client, key.constData(), optionsVariant(options), nullptr, nullptr, &error);
        if (!saved) {
            logStore(LogLevel::error, QStringLiteral("notSaved"), QStringLiteral("serviceError"),
                     {{QStringLiteral("error"), QString::fromUtf8(error->message)}});
            g_error_free(error);
        }
        return saved;
    }

    // The list the service has been sent, for reads meanwhile.
    std::optional<QStringList> inFlight;
};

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
            dconf = std::make_shared<DconfWriter>(
                dconf_client_new(), QByteArray(g_settings_schema_get_path(schema)) + QByteArray(kOptionsKey));
        if (backend)
            g_object_unref(backend);
        g_settings_schema_unref(schema);
        // GSettings tells of a change only for a key read since the handler
        // was connected.
        g_signal_connect(settings, "changed", G_CALLBACK(+[](GSettings *, const gchar *key, gpointer impl) {
                             static_cast<Impl *>(impl)->listChanged(key);
                         }), this);
        g_variant_unref(g_settings_get_value(settings, kOptionsKey));
        return settings;
    }

    void listChanged(const gchar *key)
    {
        if (g_str_equal(key, kOptionsKey) && !writing && changed)
            changed();
    }

    bool systemSchemas = false;
    GSettingsSchemaSource *source = nullptr;
    bool triedToOpen = false;
    GSettings *settings = nullptr;
    // Over dconf: its writer.
    std::shared_ptr<DconfWriter> dconf;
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
    GVariant *value = g_settings_get_value(settings, kOptionsKey);
    QStringList stored;
    gsize count = 0;
    const gchar **entries = g_variant_get_strv(value, &count);
    for (gsize i = 0; i < count; ++i)
        stored.append(QString::fromUtf8(entries[i]));
    g_free(entries);
    g_variant_unref(value);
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
