#include "SecureField.h"

#include <algorithm>

namespace quill {

bool SecureFieldEvidence::focusMayBeThisField() const
{
    return accessibleFocus && (!activeWindowProcessId || accessibleFocus->processId == *activeWindowProcessId);
}

bool SecureFieldEvidence::focusIsInActiveWindow() const
{
    return accessibleFocus && activeWindowProcessId && accessibleFocus->processId == *activeWindowProcessId;
}

std::optional<bool> SecureFieldEvidence::isSecure() const
{
    const std::optional<bool> declared = isSecurePurpose(purpose);
    if (declared == true || showsBullets
        || (focusMayBeThisField() && accessibleFocus->role == AccessibleRole::passwordText))
        return true;
    if (declared || (focusIsInActiveWindow() && accessibleFocus->role == AccessibleRole::other))
        return false;
    return std::nullopt;
}

std::optional<AccessibleFocus> SecureFieldEvidence::readableFocus() const
{
    if (!focusMayBeThisField() || accessibleFocus->role == AccessibleRole::passwordText || isSecure() == true)
        return std::nullopt;
    return accessibleFocus;
}

bool SecureFieldEvidence::consistsOfBullets(QStringView text)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\u25CF' || c == u'\u2022'; });
}

} // namespace quill
