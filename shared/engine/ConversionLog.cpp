/*
 * Writes one error entry to the conversion log under a fixed event name, with check, reason and
 * length as separate text fields.
 */
#include "ConversionLog.h"

#include "platform/log/Loggers.h"

namespace quill {

void logRegexLimit(const QString &check, RegexError error, qsizetype length)
{
    logs::conversion().error(QStringLiteral("patternLimit"), {{QStringLiteral("check"), check},
                             {QStringLiteral("reason"), rawValue(error)},
                             {QStringLiteral("length"), QString::number(length)}});
}

} // namespace quill
