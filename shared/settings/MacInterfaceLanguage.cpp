/*
 * Turns stored preference text into an interface language, and that language into a choice between
 * Chinese and the other text form.
 */
#include "MacInterfaceLanguage.h"

namespace quill {

MacInterfaceLanguage interfaceLanguageFromStored(QStringView raw)
{
    return fromRawValue<MacInterfaceLanguage>(raw).value_or(MacInterfaceLanguage::system);
}

MacInterfaceLanguage storedInterfaceLanguage(PreferenceSuites &suites)
{
    const auto suite = suites.openStandard();
    // A suite that does not open yields a null string, which matches no case and so becomes
    // system.
    return interfaceLanguageFromStored(suite ? suite->string(kInterfaceLanguageKey).valueOr({}) : QString());
}

bool choosesChinese(MacInterfaceLanguage language, const QStringList &preferredLanguages)
{
    switch (language) {
    case MacInterfaceLanguage::english:
        return false;
    case MacInterfaceLanguage::simplifiedChinese:
        return true;
    case MacInterfaceLanguage::system:
        break;
    }
    // The empty check must come first, since first() needs an element. The list "en-US", "zh-Hans"
    // gives false.
    return !preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(u"zh");
}

} // namespace quill
