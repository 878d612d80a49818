/*
 * Separates a piece's outer white space from its core, decides by Unicode category whether that
 * core holds anything to convert, and builds the accompanying context string. The three parts
 * split returns always concatenate back to the exact input.
 */
#include "ProtectedFragmentPiece.h"

#include "platform/text/Text.h"

#include <QStringList>

namespace quill {

namespace {

bool isLetterMarkOrNumber(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Every White_Space character lies in the BMP, so a UTF-16 unit test is
// exact (a surrogate is never white space).
bool isWhiteSpaceUnit(QChar c)
{
    return text::isWhitespaceOrNewline(c.unicode());
}

} // namespace

ProtectedFragmentPiece ProtectedFragmentPiece::split(const QString &piece)
{
    qsizetype start = 0;
    while (start < piece.size() && isWhiteSpaceUnit(piece.at(start)))
        ++start;
    qsizetype end = piece.size();
    // Stopping at start keeps the parts from overlapping: for three spaces, start and end are both
    // 3, so leading takes everything and core and trailing stay empty.
    while (end > start && isWhiteSpaceUnit(piece.at(end - 1)))
        --end;
    return {piece.left(start), piece.mid(start, end - start), piece.mid(end)};
}

bool ProtectedFragmentPiece::needsConversion() const
{
    bool found = false;
    // Works on code points, because a letter outside the BMP would otherwise be seen as two
    // surrogates, which match no listed category.
    text::forEachCodePoint(core, [&found](char32_t codePoint) { found = found || isLetterMarkOrNumber(codePoint); });
    return found;
}

QString protectedFragmentRepairContext(const std::optional<QString> &context, const QString &sourceText)
{
    QStringList parts;
    // Skipping empty parts avoids a stray line feed at either end.
    if (context && !context->isEmpty())
        parts.append(*context);
    if (!sourceText.isEmpty())
        parts.append(sourceText);
    return parts.join(u'\n');
}

} // namespace quill
