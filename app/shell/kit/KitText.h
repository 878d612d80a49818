#pragma once

#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/BrandPalette.h"

#include <QFont>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quill {

// How a label treats text longer than its width: one line, or as many lines
// as it needs (the label grows in height; nothing is cut off).
enum class TextWrap { singleLine, wrap };

// A label of plain text (never interpreted as markup) in `font`, drawn in
// `color` across appearance switches.
QLabel *makeLabel(const QString &text, const QFont &font, const ThemeColor &color, TextWrap wrap = TextWrap::singleLine,
                  QWidget *parent = nullptr);

// As `makeLabel` with wrapping, for running text that a screen reader reads
// with the dialog or panel around it (`ProseLabel`).
QLabel *makeProse(const QString &text, const QFont &font, const ThemeColor &color);

// As `makeLabel`, for text inside a control that its accessible name or
// description already says (`DrawnOnlyLabel`).
QLabel *makeDrawnOnlyLabel(const QString &text, const QFont &font, const ThemeColor &color,
                           TextWrap wrap = TextWrap::singleLine);

// A message that appears after a press, as `makeLabel` draws wrapped text,
// selectable as `makeSelectable` makes it, announced as `announce` says.
AnnouncedLabel *makeAnnouncement(const QString &text, const QFont &font, const ThemeColor &color,
                                 AnnouncedLabel::Announce announce);

// Lets the user select `label`'s text with the mouse (and copy it from its
// menu) without making it a stop of the keyboard, which Tab never reaches:
// Qt gives such a label the click focus, and a screen reader then announces
// it as something that takes the focus. Returns `label`.
QLabel *makeSelectable(QLabel *label);

// Names `comboBox` by `label`, a label beside it (of the same parent widget),
// for a screen reader: a combo box is named by its value on Linux and tells
// its label through the "labelled by" relation, which the label's buddy makes.
// (`label` shows no shortcut: its text has no "&".)
void labelComboBox(QLabel *label, QComboBox *comboBox);

// Makes `field` hold a secret (an API key): shown as dots, a password text
// to assistive technologies, and none of its characters in their events
// (Qt's line edit puts each typed or removed character in one, which a
// screen reader echoes, a password's too).
void makeSecret(QLineEdit *field);

// Gives the search field `field` Qt's clear button, which a screen reader
// reads by `name` (Qt gives it none).
void enableClearButton(QLineEdit *field, const QString &name);

// The status rows' text column: the title in medium weight over the detail
// in the callout style and the secondary colour, which wraps.
QVBoxLayout *makeTitleOverDetail(const QString &title, const QString &detail, int spacing);

} // namespace quill
