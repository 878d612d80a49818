/*
 * Seeds the fake standard suite with the render's language and sets the text styles to match, so
 * that settings, copy and fonts agree. settings() then wires those same fakes into a context.
 */
#include "GalleryFixture.h"

#include "app/shell/kit/TextStyles.h"
#include "shared/services/ProgramServices.h"

namespace quill::gallery {

GalleryFixture::GalleryFixture(bool chinese, Appearance appearance)
    : m_chinese(chinese),
      m_appearance(appearance),
      m_copy(chinese ? MacInterfaceLanguage::simplifiedChinese : MacInterfaceLanguage::english, {}),
      m_suites(ProgramIdentity::settingsApp().defaultBundleIdentifier),
      m_configCache(ConvertConfigStore::defaultCopyText())
{
    m_suites.standardSuite()->seed(kInterfaceLanguageKey, rawValue(m_copy.language()));
    TextStyles::setChineseInterface(chinese);
}

SettingsContext GalleryFixture::settings()
{
    const bool chinese = m_chinese;
    // The language lambda captures a copy of the flag, not the fixture itself.
    return SettingsContext(m_suites, m_keychain, m_clock, m_configCache, ServiceOrigins{},
                           [chinese] { return QStringList{chinese ? QStringLiteral("zh-CN") : QStringLiteral("en-US")}; });
}

} // namespace quill::gallery
