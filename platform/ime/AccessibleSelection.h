#pragma once

#include "platform/ime/SurroundingText.h"

#include <QString>

#include <optional>

namespace quill {

// What the desktop's accessibility bus says of the focused text object:
// its caret, its first selection (the caret, empty, where it has none), and
// its text from `textStart`, all in characters (code points), as AT-SPI
// counts them; the length of its whole text; and whether it is an editable
// object that holds the keyboard focus.
struct AccessibleTextSelection {
    qint64 caret = 0;
    qint64 selectionStart = 0;
    qint64 selectionEnd = 0;
    qint64 textStart = 0;
    QString text;
    qint64 characterCount = 0;
    bool editableFocused = false;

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

// Whether `report`, a window that shows the caret alone, is the object as it
// is: it holds no selection, and its text laid around its caret is the
// report's text laid around the report's cursor. Not so where the report is
// older than the object (an application that reported before it applied its
// last keys).
bool caretTiedToReport(const SurroundingText &report, const AccessibleTextSelection &accessible);

// `report`, a window that shows the caret alone and counts code points, with
// the object's selection and caret as they are now, where the object's whole
// text, read from its start, is the report's text: the field once it applied
// keys it had not when it reported (a GTK entry sends its report for a key
// before it applies the keys queued ahead of it). Nothing otherwise.
std::optional<SurroundingText> reportWithObjectSelection(const SurroundingText &report,
                                                         const AccessibleTextSelection &accessible);

// `report`, a window that shows the caret alone, with the selection whose
// text the desktop's PRIMARY selection holds, where it stands at the
// report's cursor on exactly one side (an entry reports the end of its
// selection that moves, and the PRIMARY selection holds its text). Nothing
// where it stands on neither side or on both.
std::optional<SurroundingText> selectionFromPrimary(const SurroundingText &report, const QString &primary);

// The object's text read around its selection as a report that showed the
// selection would give it: the cursor on the caret's end, the anchor on the
// other. Without a selection, the caret alone. Nothing where the caret
// stands at neither end or outside the text read.
std::optional<SurroundingText> accessibleWindow(const AccessibleTextSelection &accessible);

// The object read again, from the same start and as far as `before` with
// `committed` over its selection would reach, after `committed` was written
// over that selection: still as before (the application or its
// accessibility tree has not caught up yet); exactly the text before the
// selection, `committed` and the text after, the caret right after
// `committed`, the rest of the object as long as it was; or anything else.
enum class AccessibleWriteView { notYet, written, differs };
AccessibleWriteView judgeAccessibleWrite(const AccessibleTextSelection &before, const QString &committed,
                                         const AccessibleTextSelection &after);

} // namespace quill
