#pragma once

#include "app/shell/kit/BrandPalette.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace quill {

// How a label treats text longer than its width: one line, or as many lines
// as it needs (the label grows in height; nothing is cut off).
enum class TextWrap { singleLine, wrap };

// A label of plain text (never interpreted as markup) in `font`, drawn in
// `color` across appearance switches.
QLabel *makeLabel(const QString &text, const QFont &font, const ThemeColor &color, TextWrap wrap = TextWrap::singleLine,
                  QWidget *parent = nullptr);

// Lets the user select `label`'s text with the mouse (and copy it from its
// menu) without making it a stop of the keyboard, which Tab never reaches:
// Qt gives such a label the click focus, and a screen reader then announces
// it as something that takes the focus. Returns `label`.
QLabel *makeSelectable(QLabel *label);

// The status rows' text column: the title in medium weight over the detail
// in the callout style and the secondary colour, which wraps.
QVBoxLayout *makeTitleOverDetail(const QString &title, const QString &detail, int spacing);

} // namespace quill
