/*
 * Turns a state into one line of text by visiting its variant: the name of the case, then its
 * versions, reason or enabled flag in parentheses where it has them.
 */
#include "app/shell/installer/InputMethodInstallationState.h"

namespace quill {

QString InputMethodInstallationState::description() const
{
    // std::visit needs a call operator that fits each alternative, so a case added to the variant
    // without one here does not compile.
    struct Describe {
        QString operator()(const Installed &s) const
        {
            return QStringLiteral("installed(%1, %2)").arg(s.version, s.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        }
        QString operator()(const UpdateAvailable &s) const
        {
            return QStringLiteral("updateAvailable(%1 -> %2)").arg(s.installed, s.bundled);
        }
        QString operator()(const IbusNotRunning &s) const { return QStringLiteral("ibusNotRunning(%1)").arg(s.version); }
        QString operator()(const IbusNotAnswering &s) const { return QStringLiteral("ibusNotAnswering(%1)").arg(s.version); }
        QString operator()(const Damaged &s) const { return QStringLiteral("damaged(%1)").arg(s.reason); }
        QString operator()(const SourceUnavailable &) const { return QStringLiteral("sourceUnavailable"); }
        QString operator()(const NotInstalled &) const { return QStringLiteral("notInstalled"); }
    };
    return std::visit(Describe{}, value);
}

} // namespace quill
