/*
 * Weighs the purpose a client declares, the bullets it shows and the focus events of the
 * accessibility bus to tell whether a field takes a secret. Focus events and active-window
 * readings update the remembered password processes, which isSecure and readableFocus then
 * consult. Signs of a secret are tested before signs against one, so a plain declared purpose does
 * not outweigh a password focus.
 */
#include "SecureField.h"

#include <algorithm>

namespace quill {

namespace {

// What a focus says of the object that took it.
enum class FocusedObject { cannotTell, password, text, noText };

FocusedObject focusedObject(const AccessibleFocus &focus)
{
    if (focus.role == AccessibleRole::passwordText)
        return FocusedObject::password;
    // An object with an unknown role lands here even when it is editable, so it cannot clear a
    // remembered password focus.
    if (focus.role == AccessibleRole::unknown || !focus.editable)
        return FocusedObject::cannotTell;
    return *focus.editable ? FocusedObject::text : FocusedObject::noText;
}

} // namespace

void SecureFieldEvidence::accessibleFocusChanged(const AccessibleFocus &focus,
                                                 std::optional<qint64> activeWindowProcessId)
{
    switch (focusedObject(focus)) {
    case FocusedObject::noText:
        // A frame, a window or a menu says nothing of the field.
        break;
    case FocusedObject::password:
        notePassword(focus.processId);
        m_focus = focus;
        break;
    case FocusedObject::text:
        // Its application moved on to another text object (Tab between the
        // fields of one window, which IBus does not see when they share one
        // input context).
        std::erase_if(m_passwords, [&focus](const PasswordFocus &p) { return p.processId == focus.processId; });
        m_focus = focus;
        break;
    case FocusedObject::cannotTell:
        m_focus = focus;
        break;
    }
    // Comes after the list is updated, so a password process added just now is matched against the
    // window at once.
    activeWindowChanged(activeWindowProcessId);
}

void SecureFieldEvidence::activeWindowChanged(std::optional<qint64> activeWindowProcessId)
{
    m_activeWindowProcessId = activeWindowProcessId;
    // The mark only ever goes from false to true: a later change of the active window does not
    // take it back.
    for (PasswordFocus &password : m_passwords)
        password.thisField = password.thisField || mayBeThisField(password.processId);
}

void SecureFieldEvidence::notePassword(qint64 processId)
{
    if (std::any_of(m_passwords.begin(), m_passwords.end(),
                    [processId](const PasswordFocus &p) { return p.processId == processId; }))
        return;
    // With 16 processes held, a seventeenth is not stored but sets the flag, and isSecure answers
    // true from then on.
    if (m_passwords.size() >= kMaxPasswordProcesses)
        m_tooManyPasswords = true;
    else
        m_passwords.push_back({processId, false});
}

bool SecureFieldEvidence::mayBeThisField(qint64 processId) const
{
    return !m_activeWindowProcessId || processId == *m_activeWindowProcessId;
}

std::optional<bool> SecureFieldEvidence::isSecure() const
{
    const std::optional<bool> declared = isSecurePurpose(purpose);
    if (declared == true || showsBullets || m_tooManyPasswords
        || std::any_of(m_passwords.begin(), m_passwords.end(), [](const PasswordFocus &p) { return p.thisField; }))
        return true;
    // Tests that a purpose was declared, not its value: a secret one has already returned above.
    if (declared
        || (m_focus && m_activeWindowProcessId && m_focus->processId == *m_activeWindowProcessId
            && focusedObject(*m_focus) == FocusedObject::text))
        return false;
    return std::nullopt;
}

std::optional<AccessibleFocus> SecureFieldEvidence::readableFocus() const
{
    if (!m_focus || !mayBeThisField(m_focus->processId) || m_focus->role == AccessibleRole::passwordText
        || isSecure() == true)
        return std::nullopt;
    return m_focus;
}

bool SecureFieldEvidence::consistsOfBullets(QStringView text)
{
    // all_of is true for an empty range, so without the first test an empty field would count as
    // bullets.
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\u25CF' || c == u'\u2022'; });
}

} // namespace quill
