#pragma once

#include <QPushButton>

namespace quill {

// A button without a face of its own: a row or a symbol laid out inside it
// is what the user clicks (the provider row, the account header, the model
// list's chevron). It dims a little while pressed and shows the focus ring.
// Return and Enter press it as Space does, as they press a row of a list.
class PlainButton : public QPushButton {
public:
    explicit PlainButton(QWidget *parent = nullptr);

    // The rounding of the pressed fill and of the focus ring.
    void setCornerRadius(qreal radius) { m_radius = radius; }
    // The row stands for what is chosen now: it lies on the quiet fill.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // The row is an action rather than an item of a list: it wears a
    // bordered button's face, so it reads as something to press.
    void setBordered(bool bordered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal m_radius = 8;
    bool m_current = false;
    bool m_bordered = false;
};

// A link to a web page: its text in the link colour, underlined, lighter
// under the pointer; the focus shows as its ring. The text
// is shown as given ("&" marks no shortcut letter). Return opens it as
// Space does.
class LinkButton : public QPushButton {
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_label;
};

} // namespace quill
