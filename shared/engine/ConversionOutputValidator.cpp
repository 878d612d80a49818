#include "ConversionOutputValidator.h"

#include "platform/text/Text.h"
#include "shared/engine/FailureSet.h"
#include "shared/engine/PatternCheck.h"

#include <algorithm>
#include <array>

namespace quill::ConversionOutputValidator {

namespace {

bool isLineBreakUnit(QChar c)
{
    return text::isNewline(c.unicode());
}

// Every line-break character starts a grapheme cluster of its own, except a
// LF right after a CR, which joins it; so clusters need no boundary search.
qsizetype lineBreaksIn(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isLineBreakUnit(text[i]) && !(text[i] == u'\n' && i > 0 && text[i - 1] == u'\r'))
            ++count;
    return count;
}

const std::array<Regex, 5> &markdownPrefixPatterns()
{
    static const std::array<Regex, 5> patterns{
        Regex(QStringLiteral(R"re(^[ \t]*#{1,6}[ \t]+)re")),
        Regex(QStringLiteral(R"re(^[ \t]*(?:>[ \t]*)+)re")),
        Regex(QStringLiteral(R"re(^[ \t]*(?:[-+*]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)re")),
        Regex(QStringLiteral(R"re(^[ \t]*```)re")),
        Regex(QStringLiteral(R"re(^[ \t]*~~~)re")),
    };
    return patterns;
}

// Every prefix needs a marker after its indentation (#, >, a list marker, a
// digit, a fence); a line whose first other character is a letter, or that
// has none, can hold no prefix, which spares most lines the patterns.
bool mayHoldPrefix(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (i == line.size())
        return false;
    char32_t first = line[i].unicode();
    if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
        first = QChar::surrogateToUcs4(line[i], line[i + 1]);
    return !QChar::isLetter(first);
}

RegexResult<std::optional<QString>> markdownPrefix(const QString &line)
{
    if (!mayHoldPrefix(line))
        return std::nullopt;
    for (const Regex &pattern : markdownPrefixPatterns()) {
        const auto match = pattern.firstMatch(line);
        if (!match)
            return std::unexpected(match.error());
        if (*match)
            return (*match)->captured(line);
    }
    return std::nullopt;
}

TargetScripts scriptOf(char32_t c)
{
    const auto within = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
    if (within(0x3400, 0x4DBF) || within(0x4E00, 0x9FFF) || within(0xF900, 0xFAFF))
        return int(TargetScript::han);
    if (within(0x3040, 0x30FF) || within(0x31F0, 0x31FF))
        return int(TargetScript::kana);
    if (within(0x0400, 0x052F) || within(0x2DE0, 0x2DFF) || within(0xA640, 0xA69F))
        return int(TargetScript::cyrillic);
    if (within(0x0370, 0x03FF) || within(0x1F00, 0x1FFF))
        return int(TargetScript::greek);
    return 0;
}

TargetScripts allowedScripts(const QList<InputLanguage> &enabledLanguages)
{
    TargetScripts allowed = 0;
    for (const InputLanguage language : normalizedEnabledLanguages(enabledLanguages)) {
        switch (language) {
        case InputLanguage::chinese:
            allowed |= int(TargetScript::han);
            break;
        case InputLanguage::japanese:
            allowed |= int(TargetScript::han) | int(TargetScript::kana);
            break;
        case InputLanguage::russian:
            allowed |= int(TargetScript::cyrillic);
            break;
        case InputLanguage::greek:
            allowed |= int(TargetScript::greek);
            break;
        default:
            break;
        }
    }
    return allowed;
}

bool leaksMarker(const QString &output, const ConvertConfigDocument::Markers &markers)
{
    for (const QString *marker : {&markers.contextOpen, &markers.contextClose, &markers.fuzzyOpen, &markers.fuzzyClose,
                                  &markers.targetOpen, &markers.targetClose})
        if (!marker->isEmpty() && output.contains(*marker))
            return true;
    return false;
}

} // namespace

const Regex &reasoningTagPattern()
{
    // The blanks are matched possessively: they can never be part of the tag
    // name that follows, so the matches are the same, and a "<" followed by a
    // long run of blanks costs linear time instead of quadratic.
    static const Regex pattern(QStringLiteral(R"re(<\s*+/?\s*+(?:think|analysis|reasoning)[A-Za-z0-9_-]*\b)re"),
                               Regex::caseInsensitive);
    return pattern;
}

const Regex &protectedTokenPattern()
{
    // A whole token (nonce, kind, index; or the older nonce and index) is
    // tried first at each position, so a remnant is only ever found outside
    // whole tokens; no remnant holds "[" past its start, so none can reach
    // into a whole token either. A remnant that starts with the name or the
    // opening takes the rest of the damaged token with it, so its digits are
    // not read as numbers.
    static const Regex pattern(
        QStringLiteral(R"re(\[\[QUILLVANE_PROTECTED_(?:\d+_\d+|\d+_(?:CODE|SECRET|URL|EMAIL|PATH|LINK)_\d+)\]\])re"
                       R"re(|(?i:(?:\[\[quillvane|quillvane[-_]?protected)[-a-z0-9_\{\}]*+\]{0,2})re"
                       R"re(|_(?:code|secret|url|email|path|link)_\d++\]\]))re"));
    return pattern;
}

qsizetype lineBreakCount(const QString &text)
{
    return lineBreaksIn(text);
}

RegexResult<QList<std::optional<QString>>> markdownLinePrefixes(const QString &text)
{
    QList<std::optional<QString>> prefixes;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreakUnit(text[i]))
            continue;
        const auto prefix = markdownPrefix(text.mid(lineStart, i - lineStart));
        if (!prefix)
            return std::unexpected(prefix.error());
        prefixes.append(*prefix);
        lineStart = i + 1;
    }
    return prefixes;
}

Boundary boundary(const QString &text, qsizetype position)
{
    if (position < 0 || position >= text.size())
        return Boundary::edge;
    const QChar c = text[position];
    if (c == u' ' || c == u'\t')
        return Boundary::horizontalWhitespace;
    if (c == u'\n' || c == u'\r')
        return Boundary::newline;
    return Boundary::other;
}

RegexResult<QList<ProtectedTokenSignature>> protectedTokenSignatures(const QString &text)
{
    const auto matches = protectedTokenPattern().allMatches(text);
    if (!matches)
        return std::unexpected(matches.error());
    QList<ProtectedTokenSignature> signatures;
    qsizetype line = 0;
    qsizetype countedUpTo = 0;
    for (const RegexMatch &match : *matches) {
        // A token starts with "[", so no CR LF pair straddles its start.
        line += lineBreaksIn(QStringView(text).mid(countedUpTo, match.range.start - countedUpTo));
        countedUpTo = match.range.start;
        signatures.append({match.captured(text), line, boundary(text, match.range.start - 1),
                           boundary(text, match.range.start + match.range.length)});
    }
    return signatures;
}

TargetScripts scripts(const QString &text)
{
    // Every range lies in the Basic Multilingual Plane and outside the
    // surrogates, so looking at code units finds the same scalars.
    TargetScripts found = 0;
    for (const QChar unit : text)
        found |= scriptOf(unit.unicode());
    return found;
}

bool unexpectedScripts(const QString &source, const QString &output, const QList<InputLanguage> &enabledLanguages)
{
    const TargetScripts added = scripts(output) & ~scripts(source);
    return (added & ~allowedScripts(enabledLanguages)) != 0;
}

QList<Failure> validate(const QString &source, const QString &output, const QList<InputLanguage> &enabledLanguages,
                        const ConvertConfigDocument::Markers &markers)
{
    FailureSet<Failure> failures;
    const qsizetype length = output.size();
    failures.failIf(text::isBlank(output), Failure::empty);
    failures.failIf(leaksMarker(output, markers), Failure::contextEnvelopeLeak);
    failures.failIf(matchesOrFails(reasoningTagPattern(), output, QStringLiteral("convert.metaExplanation")),
           Failure::metaExplanation);
    failures.failIf(lineBreakCount(source) != lineBreakCount(output), Failure::lineBreakMismatch);
    failures.failIf(readingsDiffer(markdownLinePrefixes(source), markdownLinePrefixes(output),
                          QStringLiteral("convert.markdownPrefix"), length),
           Failure::markdownPrefixMismatch);
    failures.failIf(readingsDiffer(protectedTokenSignatures(source), protectedTokenSignatures(output),
                          QStringLiteral("convert.protectedToken"), length),
           Failure::protectedTokenMismatch);
    failures.failIf(unexpectedScripts(source, output, enabledLanguages), Failure::unexpectedScript);
    return failures.sorted();
}

} // namespace quill::ConversionOutputValidator
