// GIO before any Qt header: Qt's `signals` keyword would clash with its declarations.
#include <gio/gio.h>

#include "platform/keyboard/GnomeKeyboardOptionStore.h"

#include "platform/log/Loggers.h"

#include <vector>

namespace quill {

namespace {

// "keyboardOptions status=<status> reason=<reason> ..."
void logStore(LogLevel level, const QString &status, const QString &reason, const LogFields &more = {})
{
    const LogFields fields{{QStringLiteral("status"), status}, {QStringLiteral("reason"), reason}};
    logs::keyboardOptions().log(level, QStringLiteral("keyboardOptions"), fields + more);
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
            g_settings_sync();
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
        if (GSettingsSchema *schema = lookUpSchema(systemSchemas ? g_settings_schema_source_get_default() : source)) {
            settings = g_settings_new_full(schema, nullptr, nullptr);
            g_settings_schema_unref(schema);
        } else {
            logStore(LogLevel::notice, QStringLiteral("unsupported"), QStringLiteral("schemaMissing"),
                     {{QStringLiteral("schema"), QString::fromLatin1(kSchemaId)}});
        }
        return settings;
    }

    bool systemSchemas = false;
    GSettingsSchemaSource *source = nullptr;
    bool triedToOpen = false;
    GSettings *settings = nullptr;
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
    const std::expected<QStringList, KeyboardOptionError> checked = checkedKeyboardOptions(stored);
    if (!checked)
        logStore(LogLevel::error, QStringLiteral("unreadable"), QStringLiteral("notAnOptionList"),
                 {{QStringLiteral("count"), QString::number(stored.size())}});
    return checked;
}

std::expected<void, KeyboardOptionError> GnomeKeyboardOptionStore::setOptions(const QStringList &options)
{
    GSettings *settings = m_impl->opened();
    if (!settings)
        return std::unexpected(KeyboardOptionError::unsupported);
    std::vector<QByteArray> utf8;
    std::vector<const gchar *> entries;
    utf8.reserve(options.size());
    for (const QString &option : options)
        entries.push_back(utf8.emplace_back(option.toUtf8()).constData());
    GVariant *value = g_variant_new_strv(entries.data(), gssize(entries.size()));
    // Consumes the floating value.
    if (!g_settings_set_value(settings, kOptionsKey, value)) {
        logStore(LogLevel::error, QStringLiteral("notWritten"), QStringLiteral("keyNotWritable"));
        return std::unexpected(KeyboardOptionError::notWritten);
    }
    return {};
}

void GnomeKeyboardOptionStore::flush()
{
    if (m_impl->settings)
        g_settings_sync();
}

} // namespace quill
