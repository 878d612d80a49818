/*
 * Decides between Chinese and English at each call rather than at construction; text, sectionTitle
 * and picker all come back to isChinese.
 */
#include "MacCopy.h"

namespace quill {

MacCopy::MacCopy(MacInterfaceLanguage language, std::function<QStringList()> preferredLanguages)
    : m_language(language), m_preferredLanguages(std::move(preferredLanguages))
{
}

bool MacCopy::isChinese() const
{
    // The system's languages are read only when the choice defers to them.
    const bool asksSystem = m_language == MacInterfaceLanguage::system && m_preferredLanguages;
    return choosesChinese(m_language, asksSystem ? m_preferredLanguages() : QStringList());
}

QString MacCopy::text(const BilingualText &text) const
{
    return TextPicker::fixed(isChinese())(text);
}

QString MacCopy::sectionTitle(MacSettingsSection section) const
{
    return text(quill::sectionTitle(section));
}

TextPicker MacCopy::picker() const
{
    // The lambda owns a copy of this object, so the picker stays valid after the MacCopy it came
    // from is gone.
    return TextPicker([copy = *this] { return copy.isChinese(); });
}

} // namespace quill
