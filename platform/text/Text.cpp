/*
 * Classifies, measures, cuts and recases Unicode text. Character tests and trimming walk the text
 * through two decoders that move the caller's index by one or two units, so a surrogate pair is
 * judged as one character. Grapheme functions set up a QTextBoundaryFinder for each call and speak
 * in UTF-16 offsets, with its -1 turned into the matching end of the text or the whole text. Case
 * mapping goes through ICU, whose lengths are 32-bit, and falls back to Qt for longer texts. No
 * state is kept between calls.
 */
#include "Text.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <limits>

namespace quill::text {

namespace {

// Reads the code point at `i` and moves `i` past it; an unpaired surrogate
// reads as U+FFFD.
char32_t nextCodePoint(QStringView text, qsizetype &i)
{
    // `i` must be below the size on entry, since the unit is read before any check. For U+1F600,
    // stored as D83D DE00, the high surrogate finds its partner and `i` moves by two.
    const char16_t unit = text[i++].unicode();
    if (QChar::isHighSurrogate(unit) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
        return QChar::surrogateToUcs4(unit, text[i++].unicode());
    if (QChar::isSurrogate(unit))
        return 0xFFFD;
    return unit;
}

// The code point that ends just before `end`, moving `end` back over it.
char32_t previousCodePoint(QStringView text, qsizetype &end)
{
    const char16_t unit = text[--end].unicode();
    // `end` must be above zero on entry. It has already moved back here, so the test against zero
    // keeps a lone low surrogate at offset 0 from reading index -1.
    if (QChar::isLowSurrogate(unit) && end > 0 && QChar::isHighSurrogate(text[end - 1].unicode()))
        return QChar::surrogateToUcs4(text[--end].unicode(), unit);
    if (QChar::isSurrogate(unit))
        return 0xFFFD;
    return unit;
}

// Narrows the range from start to end while `inSet` accepts the code point at each edge. Every
// step decodes with a copy of the offset and takes it over only on a hit, so the character that
// stops the scan is kept. Trimming slashes from "/a/b/" gives start 1 and end 4, hence "a/b".
QString trimming(const QString &text, bool (*inSet)(char32_t))
{
    const QStringView view(text);
    qsizetype start = 0;
    while (start < view.size()) {
        qsizetype next = start;
        if (!inSet(nextCodePoint(view, next)))
            break;
        start = next;
    }
    qsizetype end = view.size();
    // When the whole text was in the set, start already equals the size, so this loop does not run
    // and the result is empty.
    while (end > start) {
        qsizetype previous = end;
        if (!inSet(previousCodePoint(view, previous)))
            break;
        end = previous;
    }
    if (start == 0 && end == view.size())
        return text;
    return text.mid(start, end - start);
}

qsizetype clamp(const QString &text, qsizetype position)
{
    // The size itself is allowed, as it is the boundary after the last cluster.
    return std::clamp<qsizetype>(position, 0, text.size());
}

} // namespace

// White_Space already holds the line and paragraph separators, NEL and the
// ASCII controls TAB to CR; zero-width space and BOM are not in it.
bool isWhitespaceOrNewline(char32_t codePoint)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

bool isRegexWordCharacter(char32_t codePoint)
{
    const auto c = static_cast<UChar32>(codePoint);
    // The two joiners are tested by value because their category is Cf, which the switch below
    // does not accept.
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

bool isNewline(char32_t codePoint)
{
    switch (codePoint) {
    case 0x000A: // LF
    case 0x000B: // VT
    case 0x000C: // FF
    case 0x000D: // CR
    case 0x0085: // NEL
    case 0x2028: // LS
    case 0x2029: // PS
        return true;
    default:
        return false;
    }
}

QString trimmingWhitespaceAndNewlines(const QString &text)
{
    return trimming(text, isWhitespaceOrNewline);
}

// Spaces stop the cut, and a CR LF pair goes as two code points: "\n a\r\n" becomes " a".
QString trimmingNewlines(const QString &text)
{
    return trimming(text, isNewline);
}

QString trimmingSlashes(const QString &text)
{
    return trimming(text, [](char32_t c) { return c == U'/'; });
}

bool isBlank(QStringView text)
{
    // The decoder moves `i`, so the loop header has no step. An empty text never enters the loop
    // and counts as blank.
    for (qsizetype i = 0; i < text.size();)
        if (!isWhitespaceOrNewline(nextCodePoint(text, i)))
            return false;
    return true;
}

bool containsControlOrFormat(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        // An unpaired surrogate arrives here as U+FFFD, a symbol, and so is not reported.
        const QChar::Category category = QChar::category(nextCodePoint(text, i));
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

qsizetype graphemeCount(const QString &text)
{
    // A new finder stands at offset 0, so each boundary reached closes one cluster. For "e"
    // followed by U+0301 the first boundary is at 2, which gives a count of 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype nextGraphemeBoundary(const QString &text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(clamp(text, position));
    // From inside a cluster this reaches that cluster's end. At the end of the text the finder
    // gives -1, and the caller gets the size back.
    const qsizetype next = finder.toNextBoundary();
    return next == -1 ? text.size() : next;
}

qsizetype previousGraphemeBoundary(const QString &text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(clamp(text, position));
    // From inside a cluster this goes back to that cluster's own start, from a boundary to the
    // start of the cluster before.
    const qsizetype previous = finder.toPreviousBoundary();
    return previous == -1 ? 0 : previous;
}

QString prefixGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before `count` clusters were found, so all of it is the prefix.
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

QString suffixGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Without this the finder would still stand at 0, the first step back would give -1, and any
    // positive count would return the whole text.
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous == -1)
            return text;
        start = previous;
    }
    return text.mid(start);
}

qsizetype codePointCount(const QString &text)
{
    const QStringView view(text);
    qsizetype count = 0;
    for (qsizetype i = 0; i < view.size(); ++count)
        nextCodePoint(view, i);
    return count;
}

// An empty `visit` throws std::bad_function_call at the first character.
void forEachCodePoint(const QString &text, const std::function<void(char32_t)> &visit)
{
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size();)
        visit(nextCodePoint(view, i));
}

QString nfc(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    // Comparing first spares identical texts two normalizations. U+00E9 and "e" plus U+0301 differ
    // here but are equal in NFC.
    return a == b || nfc(a) == nfc(b);
}

QString lowercasedRoot(const QString &text)
{
    if (text.size() > std::numeric_limits<int32_t>::max())
        return text.toLower();
    // A read-only alias; toLower() then copies on write.
    icu::UnicodeString s(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    // The length can change: U+0130 becomes "i" plus U+0307. The result is therefore built from
    // the length of `s`, not that of `text`.
    s.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QString uppercasedRoot(const QString &text)
{
    if (text.size() > std::numeric_limits<int32_t>::max())
        return text.toUpper();
    icu::UnicodeString s(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    s.toUpper(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

} // namespace quill::text
