#include "SettingsContext.h"

namespace quill {

namespace {

bool prefersChinese(PreferenceSuites &suites, const std::function<QStringList()> &preferredLanguages)
{
    const MacInterfaceLanguage language = storedInterfaceLanguage(suites);
    // The system's languages are read only when the stored choice defers to them.
    return choosesChinese(language, language == MacInterfaceLanguage::system && preferredLanguages
                                        ? preferredLanguages()
                                        : QStringList());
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
