#include "ConversionLog.h"

namespace quill {

const Logger &conversionLog()
{
    static const Logger logger(QStringLiteral("com.halvoric.inputmethod.Quillvane"), QStringLiteral("Conversion"));
    return logger;
}

void logRegexLimit(const QString &check, RegexError error, qsizetype length)
{
    conversionLog().error(QStringLiteral("patternLimit"), {{QStringLiteral("check"), check},
                                                           {QStringLiteral("reason"), rawValue(error)},
                                                           {QStringLiteral("length"), QString::number(length)}});
}

} // namespace quill
