#pragma once

#include "shared/engine/PolishOutputValidator.h"
#include "shared/resources/config/ConvertConfigDocument.h"

#include <QList>
#include <QString>

namespace quill {

// In an answer that holds CJK ideographs, every ASCII comma that stands
// before a Han character (after optional white space) becomes the full-width
// comma; the white space stays. Other answers, and an answer the pattern
// cannot finish on, come back unchanged: the fix is cosmetic, the checks run
// after it either way.
QString applyFullWidthCommaFix(const QString &answer);

// The failures of a polish answer that one repair request may fix, in the
// validator's order: those whose policy in the document's polish settings
// is "repair_then_fail" (a missing map or key counts as "fail"). Empty when
// the document allows no repair ("max_repair_attempts" of 0 or less).
QList<PolishOutputValidator::Failure> repairablePolishFailures(const QList<PolishOutputValidator::Failure> &failures,
                                                               const ConvertConfigDocument &document);

} // namespace quill
