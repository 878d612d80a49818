#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/text/Regex.h"
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/settings/InputLanguage.h"

#include <QList>
#include <QString>

#include <optional>

namespace quill::ConversionOutputValidator {

// The ways a model spoils a conversion. Raw values are the case names; a
// result lists each failure once, sorted by raw value.
enum class Failure {
    empty,
    contextEnvelopeLeak,
    metaExplanation,
    lineBreakMismatch,
    markdownPrefixMismatch,
    protectedTokenMismatch,
    unexpectedScript,
};
inline constexpr EnumTable<Failure, 7> kFailureCases{{
    {Failure::empty, u"empty"},
    {Failure::contextEnvelopeLeak, u"contextEnvelopeLeak"},
    {Failure::metaExplanation, u"metaExplanation"},
    {Failure::lineBreakMismatch, u"lineBreakMismatch"},
    {Failure::markdownPrefixMismatch, u"markdownPrefixMismatch"},
    {Failure::protectedTokenMismatch, u"protectedTokenMismatch"},
    {Failure::unexpectedScript, u"unexpectedScript"},
}};
constexpr const auto &enumCases(Failure) { return kFailureCases; }

// What stands beside a protected token.
enum class Boundary { edge, horizontalWhitespace, newline, other };

struct ProtectedTokenSignature {
    QString token;
    qsizetype line = 0; // line breaks before the token
    Boundary leftBoundary = Boundary::edge;
    Boundary rightBoundary = Boundary::edge;
    bool operator==(const ProtectedTokenSignature &) const = default;
};

enum class TargetScript { han = 1, kana = 2, cyrillic = 4, greek = 8 };
using TargetScripts = int; // a set of TargetScript bits

// Checks a model's answer to a convert request (`output`) against the text
// that was sent (`source`, with its protected tokens). Reads the enabled
// languages for the script check and the configuration document's markers.
// A check whose pattern ran out of its limits fails (and is logged): the
// answer is then not accepted.
QList<Failure> validate(const QString &source, const QString &output, const QList<InputLanguage> &enabledLanguages,
                        const ConvertConfigDocument::Markers &markers);

// The Markdown prefix of every line (heading, quote, list item with an
// optional task box, code fence), with its indentation and spacing; every
// line-break character ends a line, so CR LF holds an empty line.
RegexResult<QList<std::optional<QString>>> markdownLinePrefixes(const QString &text);
// Every protected token in text order, with its line and neighbours; also
// every remnant of a damaged one (see protectedTokenPattern), so an answer
// holding one never matches a text that held none.
RegexResult<QList<ProtectedTokenSignature>> protectedTokenSignatures(const QString &text);
// Line breaks counted per grapheme cluster, so CR LF counts once.
qsizetype lineBreakCount(const QString &text);
Boundary boundary(const QString &text, qsizetype position);
TargetScripts scripts(const QString &text);
// True when the output brings a script that neither the source nor the
// enabled languages account for.
bool unexpectedScripts(const QString &source, const QString &output, const QList<InputLanguage> &enabledLanguages);

// An opening or closing tag whose name begins with think, analysis or
// reasoning; case-insensitive. Shared by every check for leftover reasoning.
const Regex &reasoningTagPattern();
// A whole protected token (the current form and the older form without a
// kind), or what a model left of one outside whole tokens, in any case: the
// tokens' name (with "_", "-" or nothing between its words) or a token's
// opening "[[QUILLVANE", each with the rest of the token after it, or a
// token's ending of kind, index and "]]". Such a remnant stands where a value
// was meant to come back, so the checks count it as a token.
const Regex &protectedTokenPattern();

} // namespace quill::ConversionOutputValidator
