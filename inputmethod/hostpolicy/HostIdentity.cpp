/*
 * Builds the key of a host's learned record; both names are trimmed first, so one made only of
 * whitespace counts as missing.
 */
#include "HostIdentity.h"

#include "platform/text/Text.h"

namespace quill {

QString HostIdentity::surfaceKey() const
{
    const QString name = text::trimmingWhitespaceAndNewlines(identifier);
    if (!name.isEmpty())
        return name;
    const QString kit = text::trimmingWhitespaceAndNewlines(toolkit);
    if (!kit.isEmpty())
        return QStringLiteral("unknown:") + kit;
    return QStringLiteral("unknown");
}

} // namespace quill
