#pragma once

#include "platform/ime/SurroundingText.h"

#include <QString>

#include <optional>

namespace quill {

// What the desktop's accessibility bus says of the focused text object:
// its caret, its first selection, and its text from `textStart`, all in
// characters (code points), as AT-SPI counts them.
struct AccessibleTextSelection {
    qint64 caret = 0;
    qint64 selectionStart = 0;
    qint64 selectionEnd = 0;
    qint64 textStart = 0;
    QString text;

    bool operator==(const AccessibleTextSelection &) const = default;
};

// The characters of `report` before and after its cursor: the span of the
// object's text that must match the report for the two to be one field.
struct ReportSpan {
    qint64 before = 0;
    qint64 after = 0;
};
ReportSpan reportSpan(const SurroundingText &report);

// `report`, a window that shows the caret alone, with the selection the
// accessibility bus names, where the two are one field for certain: the
// object's caret stands at one end of the selection, and at exactly one of
// the selection's ends the object's text around it is the report's text laid
// around the report's cursor. Nothing otherwise (the report then stands as
// it is).
std::optional<SurroundingText> selectionTiedToReport(const SurroundingText &report,
                                                     const AccessibleTextSelection &accessible);

} // namespace quill
