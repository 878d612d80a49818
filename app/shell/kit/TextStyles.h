#pragma once

#include <QFont>

namespace quill {

// The named text styles of the settings application. Sizes are in logical
// pixels (1 point of the designs = 1 logical pixel at the standard 96 dpi);
// a desktop's text scaling scales them like any other application's text.
enum class TextStyle { largeTitle, title2, title3, headline, body, callout, caption };

namespace TextStyles {

// The style's font: Latin text in the desktop's face, Chinese text in a
// Simplified Chinese face. The punctuation both scripts share (quotes,
// apostrophes, dashes) comes from the face of the interface's language.
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
// The same faces at `pixels` (fractions allowed) and `weight`.
QFont systemFont(qreal pixels, QFont::Weight weight = QFont::Normal);
// The interface's language, English until told otherwise. Fonts made
// afterwards follow it; the application's font and the widgets' own text
// style fonts follow at once.
void setChineseInterface(bool chinese);
// Whether `text` has characters the interface's first face lacks, so that
// measuring or drawing it opens the second one: Chinese characters in an
// English interface.
bool needsSecondFace(QStringView text);
// The same size and weight in the monospace family, for digits that must
// not shift as they change (counters, version numbers, step numbers).
QFont monospacedDigits(const QFont &font);
// `font` with the letter spacing of a label in points.
QFont withLetterSpacing(QFont font, qreal points);

} // namespace TextStyles

} // namespace quill
