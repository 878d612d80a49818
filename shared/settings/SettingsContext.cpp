#include "SettingsContext.h"

#include "platform/locale/PreferredLanguages.h"

namespace quill {

QStringList SettingsContext::systemPreferredLanguages()
{
    return quill::preferredLanguages();
}

} // namespace quill
