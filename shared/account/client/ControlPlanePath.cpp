#include "ControlPlanePath.h"

namespace quill {

namespace {

bool staysAsIs(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!$&'()*+,-.:=@_~").contains(c);
}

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
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : identifier.toUtf8()) {
        if (staysAsIs(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0f];
    }
    return QString::fromLatin1(out);
}

} // namespace quill
