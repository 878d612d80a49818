#pragma once

#include <QString>

#include <functional>

namespace quill::text {

// White space and line breaks as the platform defines them: Unicode
// White_Space plus the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t codePoint);
// Line breaks only: LF, CR, VT, FF, NEL, LS, PS.
bool isNewline(char32_t codePoint);
// A word character as the regular expressions' \w and \b see it: letters
// (Alphabetic), marks, decimal digits, connector punctuation ("_" among
// them), ZWNJ and ZWJ. (Their \s is isWhitespaceOrNewline.)
bool isRegexWordCharacter(char32_t codePoint);

QString trimmingWhitespaceAndNewlines(const QString &text);
QString trimmingNewlines(const QString &text);
// Every "/" at either end removed (base URLs compared or joined with a path).
QString trimmingSlashes(const QString &text);
// True when the text is empty or made only of white space and line breaks.
bool isBlank(QStringView text);
// True when the text holds a control (Cc) or format (Cf) character, the
// byte-order mark and zero-width joiners included.
bool containsControlOrFormat(QStringView text);

// Grapheme clusters ("characters" in the user's sense).
qsizetype graphemeCount(const QString &text);
// UTF-16 offset of the grapheme boundary after / before `position`
// (clamped to the text).
qsizetype nextGraphemeBoundary(const QString &text, qsizetype position);
qsizetype previousGraphemeBoundary(const QString &text, qsizetype position);
// The first `count` grapheme clusters / the last `count` grapheme clusters.
QString prefixGraphemes(const QString &text, qsizetype count);
QString suffixGraphemes(const QString &text, qsizetype count);

// Unicode scalars (code points); unpaired surrogates count as U+FFFD.
qsizetype codePointCount(const QString &text);
void forEachCodePoint(const QString &text, const std::function<void(char32_t)> &visit);

// Canonical equivalence: both sides in NFC, then compared.
QString nfc(const QString &text);
bool canonicallyEqual(const QString &a, const QString &b);

// Full lower-casing in the root locale (no Turkish dotless i rules).
QString lowercasedRoot(const QString &text);
// Full upper-casing in the root locale ("ß" becomes "SS").
QString uppercasedRoot(const QString &text);

} // namespace quill::text
