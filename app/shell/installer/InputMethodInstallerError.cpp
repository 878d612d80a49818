/*
 * Turns an installer error into text for the log: a short case name and a full English sentence.
 * The name comes from a table that pairs each kind with its spelling, while the sentence is built
 * by a switch that joins fixed wording with the error's detail or takes the description of the
 * file error it carries. Both only read the error, so they can be called in any order. A new kind
 * needs an entry in the table and a case in the switch.
 */
#include "app/shell/installer/InputMethodInstallerError.h"

#include "platform/enums/EnumTable.h"

namespace quill {

namespace {

// The size is written out and has to match the 13 enumerators of Kind; adding one means raising it
// along with the new row.
inline constexpr EnumTable<InputMethodInstallerError::Kind, 13> kKindNames{{
    {InputMethodInstallerError::Kind::registrationFailed, u"registrationFailed"},
    {InputMethodInstallerError::Kind::enablingFailed, u"enablingFailed"},
    {InputMethodInstallerError::Kind::enablingNotConfirmed, u"enablingNotConfirmed"},
    {InputMethodInstallerError::Kind::selectionFailed, u"selectionFailed"},
    {InputMethodInstallerError::Kind::selectionNotConfirmed, u"selectionNotConfirmed"},
    {InputMethodInstallerError::Kind::disableFailed, u"disableFailed"},
    {InputMethodInstallerError::Kind::capsLockMappingCleanupFailed, u"capsLockMappingCleanupFailed"},
    {InputMethodInstallerError::Kind::embeddedBundleMissing, u"embeddedBundleMissing"},
    {InputMethodInstallerError::Kind::invalidEmbeddedBundle, u"invalidEmbeddedBundle"},
    {InputMethodInstallerError::Kind::sourceNotFound, u"sourceNotFound"},
    {InputMethodInstallerError::Kind::registrationHidden, u"registrationHidden"},
    {InputMethodInstallerError::Kind::unusableLocation, u"unusableLocation"},
    {InputMethodInstallerError::Kind::fileOperationFailed, u"fileOperationFailed"},
}};

} // namespace

// The parameter is unnamed because only its type matters: it picks this table by overload.
// Standing in quill, next to the error type, lets argument-dependent lookup find it from other
// namespaces.
constexpr const auto &enumCases(InputMethodInstallerError::Kind) { return kKindNames; }

QString InputMethodInstallerError::kindName() const
{
    return rawValue(kind);
}

QString InputMethodInstallerError::errorDescription() const
{
    using enum Kind;
    // There is no default, so a compiler can warn when a new kind has no case. The empty return
    // after the switch serves only a value outside the enumerators.
    switch (kind) {
    case registrationFailed:
        return QStringLiteral("Registering the input method with IBus failed: ") + detail + u'.';
    case enablingFailed:
        return QStringLiteral("The input source could not be re-enabled after the update (") + detail + QStringLiteral(").");
    case enablingNotConfirmed:
        return QStringLiteral("The input source did not become enabled after the update (") + detail + QStringLiteral(").");
    case selectionFailed:
        return QStringLiteral("The input source could not be reselected after the update (") + detail + QStringLiteral(").");
    case selectionNotConfirmed:
        return QStringLiteral("The input source did not become selected after the update (") + detail + QStringLiteral(").");
    case disableFailed:
        return QStringLiteral("The input source could not be disabled (") + detail
            + QStringLiteral("). Switch to another input source and try again.");
    case capsLockMappingCleanupFailed:
        return QStringLiteral("The Quillvane Caps Lock mapping could not be removed: ") + detail;
    case embeddedBundleMissing:
        return QStringLiteral("The embedded Quillvane input method is missing.");
    case invalidEmbeddedBundle:
        // An empty detail means a wrong identifier and gets its own sentence; a detail of "no
        // engine" gives "The embedded input method cannot be installed: no engine."
        return detail.isEmpty() ? QStringLiteral("The embedded input method has an unexpected bundle identifier.")
                                : QStringLiteral("The embedded input method cannot be installed: ") + detail + u'.';
    case sourceNotFound:
        return QStringLiteral("The input source was not returned after registration.");
    case registrationHidden:
        return QStringLiteral("IBus reads an administrator's registry cache that does not list ") + detail
            + QStringLiteral(", so it would never show the input method; an administrator has to remove that cache.");
    case unusableLocation:
        return QStringLiteral("The input method cannot be registered from this location: ") + detail + u'.';
    case fileOperationFailed:
        // Only the factory that takes a FileError fills fileError. An error built from this kind
        // and a detail has none, and the check then gives an empty text instead of reading an
        // empty optional.
        return fileError ? fileError->description() : QString();
    }
    return {};
}

} // namespace quill
