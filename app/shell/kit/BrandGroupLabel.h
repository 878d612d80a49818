#pragma once

#include <QLabel>

namespace quill {

// A small label above a card: 11-pixel semibold in the tertiary text colour,
// spaced 0.6 and shown in upper case (the text passed in is kept as it is).
class BrandGroupLabel : public QLabel {
public:
    explicit BrandGroupLabel(const QString &text, QWidget *parent = nullptr);

    QString sourceText() const { return m_sourceText; }
    // What the label shows for `text`.
    static QString displayText(const QString &text);

private:
    QString m_sourceText;
};

} // namespace quill
