#include "SecureField.h"

#include <algorithm>

namespace quill {

std::optional<bool> SecureFieldEvidence::isSecure() const
{
    const std::optional<bool> declared = isSecurePurpose(purpose);
    const bool focusIsThisField = accessibleFocus && activeWindowProcessId
                                  && accessibleFocus->processId == *activeWindowProcessId;
    if (declared == true || showsBullets || (focusIsThisField && accessibleFocus->passwordText))
        return true;
    if (declared || focusIsThisField)
        return false;
    return std::nullopt;
}

bool SecureFieldEvidence::consistsOfBullets(QStringView text)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\u25CF' || c == u'\u2022'; });
}

} // namespace quill
