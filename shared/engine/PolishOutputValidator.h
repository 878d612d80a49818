#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/text/Regex.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quill::PolishOutputValidator {

// The ways a polish answer breaks the text's structure or facts. Raw values
// are the case names, the words the repair prompt lists; a result lists each
// failure once, sorted by raw value.
enum class Failure {
    empty,
    metaExplanation,
    lineBreakMismatch,
    markdownPrefixMismatch,
    protectedTokenMismatch,
    informationAnchorMismatch,
};
inline constexpr EnumTable<Failure, 6> kFailureCases{{
    {Failure::empty, u"empty"},
    {Failure::metaExplanation, u"metaExplanation"},
    {Failure::lineBreakMismatch, u"lineBreakMismatch"},
    {Failure::markdownPrefixMismatch, u"markdownPrefixMismatch"},
    {Failure::protectedTokenMismatch, u"protectedTokenMismatch"},
    {Failure::informationAnchorMismatch, u"informationAnchorMismatch"},
}};
constexpr const auto &enumCases(Failure) { return kFailureCases; }

// Checks a polish answer (`output`) against the text that was sent (`input`,
// with its protected tokens): wording may change, line structure, Markdown
// prefixes, the lines of the tokens and every number may not. A check whose
// pattern ran out of its limits fails (and is logged).
QList<Failure> validate(const QString &input, const QString &output);

// "<line>:<token>" for every protected token in text order.
RegexResult<QStringList> protectedTokenLines(const QString &text);
// Every number, amount, date, time and percentage in text order, as written;
// the digits inside protected tokens never count.
RegexResult<QStringList> informationAnchors(const QString &text);

} // namespace quill::PolishOutputValidator
