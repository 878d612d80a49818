#include "SettingsContext.h"

namespace quill {

namespace {

bool prefersChinese(PreferenceSuites &suites, const std::function<QStringList()> &preferredLanguages)
{
    const auto suite = suites.openStandard();
    const QString stored = suite ? suite->string(kInterfaceLanguageKey).valueOr({}) : QString();
    if (stored == u"simplifiedChinese")
        return true;
    if (stored == u"english")
        return false;
    const QStringList preferred = preferredLanguages ? preferredLanguages() : QStringList();
    return !preferred.isEmpty() && preferred.first().startsWith(u"zh");
}

} // namespace

SettingsContext::SettingsContext(PreferenceSuites &suites, KeychainStore &keychain, const Clock &clock,
                                 ConvertConfigCache &configCache, ServiceOrigins origins,
                                 std::function<QStringList()> preferredLanguages)
    : suites(suites), keychain(keychain), clock(clock), configCache(configCache), origins(std::move(origins)),
      preferredLanguages(std::move(preferredLanguages))
{
}

TextPicker SettingsContext::texts() const
{
    // The picker may outlive this view; it keeps what the question needs.
    return TextPicker([&suites = suites, languages = preferredLanguages] { return prefersChinese(suites, languages); });
}

bool prefersChineseInterface(const SettingsContext &context)
{
    return prefersChinese(context.suites, context.preferredLanguages);
}

} // namespace quill
