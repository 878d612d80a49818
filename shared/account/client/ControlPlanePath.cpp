#include "ControlPlanePath.h"

#include <QUrl>

namespace quill {

namespace {

// A lone surrogate has no UTF-8 form to encode.
bool isWellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> encodedPathSegment(const QString &identifier)
{
    if (identifier.isEmpty() || identifier == u"." || identifier == u".." || !isWellFormed(identifier))
        return std::nullopt;
    // Qt leaves the unreserved characters as they are; the sub-delimiters
    // listed here, ":" and "@" are allowed in a segment too.
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier, "!$&'()*+,:=@"));
}

} // namespace quill
