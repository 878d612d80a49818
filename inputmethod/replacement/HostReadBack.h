#pragma once

#include "inputmethod/capture/TextCapturePolicy.h"
#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextRange.h"

#include <QString>

#include <optional>

// What the host shows after a write, judged from the window it reported.
// Host text and our text are compared by canonical equivalence: a host may
// store a composed character decomposed, so lengths can differ.
namespace quill::HostReadBack {

// The UTF-16 length of the host text from `location` that shows `expected`
// (canonically equivalent, ending on a character boundary); nothing when it
// shows something else there.
std::optional<qsizetype> shownLength(const QString &hostText, qsizetype location, const QString &expected);

// Whether `window` shows `before` with `replacement` in place of its
// selection: the text before and after the selection as it was, nothing
// more or less, and the replacement between.
bool showsInPlaceOfSelection(const SurroundingText &before, const SurroundingText &window, const QString &replacement);

// Whether `window` shows the very text `before` showed, wherever its caret.
// After a write that is no answer to it yet: Firefox answers our commit with
// its text from before it, the caret moved on by the commit's length, and
// may report nothing more.
bool showsTextAsBefore(const SurroundingText &before, const SurroundingText &window);

// Whether the host took a write in place of `range` of `before` and shows
// what was written altered: the text around the range as it was, and in
// place of the range text that is not empty, does not hold the whole
// replacement, and is not the replaced text with something put in at the
// caret (a field that drops or replaces characters it does not take). Such
// a failure lies in what was written, not in how the host takes writes.
bool showsAlteredInPlace(const SurroundingText &before, const SurroundingText &window, TextRange range,
                         const QString &replacement);

// A range write's read-back, `before` being the field the write went to
// (the replacement over its selection shows only in place of it, exactly):
// the replacement shows at `location`; neither the replaced text nor the
// replacement shows yet (the deletion landed before the commit); the field
// is as it was with the replacement at the caret (the host ignored the
// deletion around the caret); the text as it was before the write (no answer
// to it); the write in place but altered (showsAlteredInPlace); or the host
// shows something else.
enum class RangeWriteView { written, notYet, sourceKept, unanswered, altered, differs };
RangeWriteView judgeRangeWrite(const SurroundingText &before, const SurroundingText &window, qsizetype location,
                               const QString &replaced, const QString &replacement);

// Whether the host still shows `source` at `range`: unknown when the range
// cannot be read.
TextCapturePolicy::SourcePresence sourcePresence(const std::optional<SurroundingText> &window, TextRange range,
                                                 const QString &source);

// Our BackSpaces went out from a caret at `deletedUpTo`. When the window now
// shows exactly `before` with the run from the caret to `deletedUpTo`
// deleted, the text of that run: what putting back leaves the field as it
// was. Nothing when the field shows anything else.
std::optional<QString> deletedBeforeCaret(const SurroundingText &before, const SurroundingText &now,
                                          qsizetype deletedUpTo);

} // namespace quill::HostReadBack
