/*
 * Two independent steps around a polish answer, each working from its arguments alone: one turns
 * ASCII commas before Han text into full-width ones, the other filters the validator's failures
 * through the document's policy map.
 */
#include "PolishFlowRules.h"

#include "platform/text/Regex.h"

#include <algorithm>

namespace quill {

namespace {

// Tests one UTF-16 unit, so an ideograph stored as a surrogate pair does not count.
bool isCJKIdeograph(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF);
}

} // namespace

QString applyFullWidthCommaFix(const QString &answer)
{
    if (std::none_of(answer.cbegin(), answer.cend(), isCJKIdeograph))
        return answer;
    // The lookahead keeps the blanks out of the match: "好, 中" becomes "好， 中".
    static const Regex commaBeforeHan(QStringLiteral(",(?=\\s*\\p{Han})"));
    if (!commaBeforeHan.isValid())
        return answer;
    return commaBeforeHan.replaceAll(answer, QStringLiteral("\uFF0C")).value_or(answer);
}

QList<PolishOutputValidator::Failure> repairablePolishFailures(const QList<PolishOutputValidator::Failure> &failures,
                                                               const ConvertConfigDocument &document)
{
    const auto *polish = document.actions && document.actions->polish ? &*document.actions->polish : nullptr;
    // An absent limit does not stop repairs; the policy map then decides.
    if (polish && polish->maxRepairAttempts && *polish->maxRepairAttempts <= 0)
        return {};
    if (!polish || !polish->validatorPolicy)
        return {};
    QList<PolishOutputValidator::Failure> repairable;
    for (PolishOutputValidator::Failure failure : failures) {
        if (polish->validatorPolicy->value(rawValue(failure)) == QStringLiteral("repair_then_fail"))
            repairable.append(failure);
    }
    return repairable;
}

} // namespace quill
