#pragma once

#include "app/shell/model/MacSettingsSection.h"
#include "platform/locale/TextPicker.h"
#include "shared/settings/MacInterfaceLanguage.h"

#include <QStringList>

#include <functional>

namespace quill {

// Picks the Simplified Chinese or English form of every text the settings
// application shows. Built from the interface language the application
// stored; for `system` the preferred languages are asked anew at every pick,
// so a change of the system language shows at the next redraw without a
// restart. Pages hold it as `copy` and pass it on unchanged.
class MacCopy {
public:
    MacCopy(MacInterfaceLanguage language, std::function<QStringList()> preferredLanguages);

    MacInterfaceLanguage language() const { return m_language; }

    bool isChinese() const;
    QString text(const BilingualText &text) const;
    QString sectionTitle(MacSettingsSection section) const;
    // The same choice for layers that take a plain picker.
    TextPicker picker() const;

private:
    MacInterfaceLanguage m_language;
    std::function<QStringList()> m_preferredLanguages;
};

} // namespace quill
