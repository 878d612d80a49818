/*
 * Keeps the title and symbol of each settings page in one table, and derives the sidebar's list
 * from the enum's cases. Both lookups go through lookOf, so a page's look is changed in its table
 * row alone.
 */
#include "MacSettingsSection.h"

namespace quill {

namespace {

struct SectionLook {
    MacSettingsSection section;
    BilingualText title;
    const char16_t *systemImage;
};

constexpr SectionLook kSectionLooks[] = {
    {MacSettingsSection::overview, {u"概览", u"Overview"}, u"house"},
    {MacSettingsSection::inputMethod, {u"输入法", u"Input Method"}, u"keyboard"},
    {MacSettingsSection::conversion, {u"转换", u"Conversion"}, u"character.bubble"},
    {MacSettingsSection::languagePacks, {u"语言包", u"Language Packs"}, u"books.vertical"},
    {MacSettingsSection::replacementDebug, {u"替换调试", u"Replacement Debug"}, u"ladybug"},
    {MacSettingsSection::account, {u"账号与积分", u"Account & Credits"}, u"creditcard"},
    {MacSettingsSection::privacy, {u"隐私与关于", u"Privacy & About"}, u"hand.raised"},
};

const SectionLook &lookOf(MacSettingsSection section)
{
    for (const SectionLook &look : kSectionLooks) {
        if (look.section == section)
            return look;
    }
    // A section without a row would show the overview's title and symbol, so a new enumerator
    // needs a row in kSectionLooks too.
    return kSectionLooks[0];
}

} // namespace

const QList<MacSettingsSection> &sidebarSections()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid;
    // removeAll keeps the order of the remaining cases.
    static const QList<MacSettingsSection> sections = [] {
        QList<MacSettingsSection> list = allCases<MacSettingsSection>();
        list.removeAll(MacSettingsSection::replacementDebug);
        return list;
    }();
    return sections;
}

BilingualText sectionTitle(MacSettingsSection section)
{
    return lookOf(section).title;
}

QString sectionSystemImage(MacSettingsSection section)
{
    return QString::fromUtf16(lookOf(section).systemImage);
}

} // namespace quill
